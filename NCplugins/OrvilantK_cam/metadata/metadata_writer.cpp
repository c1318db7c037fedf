/*
 * Keeps the state the two documents are built from and raises a flag when it changes: one for
 * resources and events, another for a new level. The three kinds of analytics event share
 * AddEvent, each with its own counter and id base, while their statistics draw ids from one common
 * counter.
 */
#include "metadata_writer.h"

namespace quillon_mtd {

MetadataWriter::MetadataWriter(int32_t width, int32_t height)
    : m_width(width),
      m_height(height),
      m_cellCount(static_cast<int32_t>(static_cast<int64_t>(width) * height)) {
  m_boxes.reserve(MAX_MOTION_BOXES);
}

void MetadataWriter::SetMotionLevelEnabled() {
  m_levelEnabled = true;
  m_configChanged = true;
}

void MetadataWriter::SetMotionBoxesEnabled() {
  m_boxesEnabled = true;
  m_configChanged = true;
}

int32_t MetadataWriter::AddEvent(int32_t& counter, const char* name, const char* type,
                                 int32_t idBase, const char* firstStat, const char* secondStat) {
  // Numbers start at 1 within a kind: the second queue event is "Queue Event #2" with id 31002.
  const int32_t n = ++counter;
  MetadataEvent ev;
  ev.name = name + std::to_string(n);
  ev.type = type;
  ev.number = n;
  ev.id = idBase + n;
  ev.attributeValue = 1;
  m_events.push_back(std::move(ev));
  // Taken from the list after the push, because ev is a local that ends with this call.
  const MetadataEvent* owner = &m_events.back();
  for (const char* statName : {firstStat, secondStat}) {
    ++m_statCounter;
    // The first event's statistics get ids 1001 and 1002, the next event's 1003 and 1004, whatever
    // its kind.
    m_statistics.push_back(MetadataStat{STAT_ID_BASE - 1 + m_statCounter, statName, owner});
  }
  m_configChanged = true;
  return n;
}

int32_t MetadataWriter::AddPeopleCountingEvent() {
  return AddEvent(m_peopleCountingCount, "People Counting Event #", "People Counting Event",
                  PEOPLE_COUNTING_EVENT_BASE, "Entries", "Exits");
}

int32_t MetadataWriter::AddQueueEvent() {
  return AddEvent(m_queueCount, "Queue Event #", "Queue Event", QUEUE_EVENT_BASE, "Queue Length",
                  "Wait Time");
}

int32_t MetadataWriter::AddDwellTimeEvent() {
  return AddEvent(m_dwellTimeCount, "Dwell Time Event #", "Dwell Time Event",
                  DWELL_TIME_EVENT_BASE, "Visitors", "Dwelling Time");
}

// The whole list is walked before anything is changed, since a clash may lie behind the target.
// Giving an event the name it already has succeeds.
bool MetadataWriter::SetEventName(int32_t id, const std::string& name) {
  MetadataEvent* target = nullptr;
  for (MetadataEvent& ev : m_events) {
    if (ev.id == id) {
      target = &ev;
    } else if (ev.name == name) {
      return false;  // names stay unique
    }
  }
  if (target == nullptr) return false;
  target->name = name;
  m_configChanged = true;
  return true;
}

// An unknown id is ignored and leaves the flag as it was.
void MetadataWriter::SetEventAttributeValue(int32_t id, int32_t value) {
  for (MetadataEvent& ev : m_events) {
    if (ev.id == id) {
      ev.attributeValue = value;
      m_configChanged = true;
      return;
    }
  }
}

void MetadataWriter::UpdateMotionLevel(double level) {
  if (!m_levelEnabled) return;
  m_level = level;
  m_dataPending = true;
}

}  // namespace quillon_mtd
