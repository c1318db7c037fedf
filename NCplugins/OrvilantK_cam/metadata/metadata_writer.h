// The metadata writer of one camera: keeps what the camera reports about
// motion (a motion level, or the motion boxes found in a grid of moving
// cells) and any analytics events, and writes them as the configuration
// ("c") and data ("k") XML documents of the host.
//
// The device makes one per camera when its first stream connects, switches
// on the level and/or the boxes, sends GetConfigXml once, then for every
// motion grid (SetMotionGrid with GetWidth() x GetHeight() cells) or motion
// level (UpdateMotionLevel) sends GetDataXml.
//
// Not thread-safe: the device calls it under its metadata mutex only.
#pragma once

#include "metadata_constants.h"
#include "motion_box.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace quillon_mtd {

struct MetadataEvent {
  std::string name;
  std::string type;
  int32_t number = 0;  // running number within its kind, from 1
  int32_t id = 0;
  int32_t attributeValue = 1;
};

struct MetadataStat {
  int32_t id = 0;
  std::string name;
  const MetadataEvent* owner = nullptr;  // events never move, so this stays valid
};

class MetadataWriter {
 public:
  // A writer for a width x height motion grid; the size is also the size the
  // documents declare.
  MetadataWriter(int32_t width, int32_t height);

  MetadataWriter(const MetadataWriter&) = delete;
  MetadataWriter& operator=(const MetadataWriter&) = delete;

  // Switches on the "MotionLevel" or the "MotionBoxes" resource.
  void SetMotionLevelEnabled();
  void SetMotionBoxesEnabled();

  // Analytics events with their two statistics each; the result is the new
  // event's number within its kind.
  int32_t AddPeopleCountingEvent();
  int32_t AddQueueEvent();
  int32_t AddDwellTimeEvent();
  // Renames the event with that id; false when no event has the id or another
  // event already has the name.
  bool SetEventName(int32_t id, const std::string& name);
  void SetEventAttributeValue(int32_t id, int32_t value);

  // Stores a motion level in percent (only with the level switched on).
  void UpdateMotionLevel(double level);

  // Takes a cols x rows grid of cells, row by row, non-zero meaning moving:
  // the level becomes the share of moving cells and, with boxes switched on,
  // the boxes those of the groups of moving cells, in the writer's own units.
  void SetMotionGrid(const uint8_t* cells, uint32_t cols, uint32_t rows);

  // Replace `out` with the document for FILETIME `time`.  Building the "c"
  // document clears the configuration-changed flag, the "k" document the
  // data-pending flag; nothing else changes.
  void GetConfigXml(std::string& out, uint64_t time);
  void GetDataXml(std::string& out, uint64_t time);

  // The parts of the box search, usable one by one.
  uint32_t ComputeBoxes(const uint8_t* cells, uint32_t cols, uint32_t rows);
  void RescaleBoxes(uint32_t cols, uint32_t rows);
  void MergeBoxList();
  void ReplaceSmallerBox(const MotionBox& box);

  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  bool IsMotionLevelEnabled() const { return m_levelEnabled; }
  bool IsMotionBoxesEnabled() const { return m_boxesEnabled; }
  bool IsConfigurationChanged() const { return m_configChanged; }
  bool IsDataPending() const { return m_dataPending; }
  double GetMotionLevel() const { return m_level; }
  const std::vector<MotionBox>& GetMotionBoxes() const { return m_boxes; }
  const std::list<MetadataEvent>& GetEvents() const { return m_events; }
  const std::vector<MetadataStat>& GetStatistics() const { return m_statistics; }

 private:
  int32_t AddEvent(int32_t& counter, const char* name, const char* type, int32_t idBase,
                   const char* firstStat, const char* secondStat);

  int32_t m_systemTimeUnit = SYSTEM_TIME_UNIT;
  int64_t m_systemTimeEpoch = SYSTEM_TIME_EPOCH;
  int32_t m_width;
  int32_t m_height;
  int32_t m_cellCount;
  bool m_configChanged = false;
  bool m_dataPending = false;
  bool m_levelEnabled = false;
  bool m_boxesEnabled = false;
  double m_level = 0.0;
  std::vector<MotionBox> m_boxes;     // at most MAX_MOTION_BOXES, room reserved up front
  std::vector<uint8_t> m_visited;     // box search: label of the fill that took each cell
  std::vector<uint16_t> m_fillStack;  // box search: pending seeds, x then y
  std::list<MetadataEvent> m_events;
  std::vector<MetadataStat> m_statistics;
  int32_t m_statCounter = 0;
  int32_t m_peopleCountingCount = 0;
  int32_t m_queueCount = 0;
  int32_t m_dwellTimeCount = 0;
};

}  // namespace quillon_mtd
