// The configuration ("c") and data ("k") documents, byte for byte as the host
// parses them.  Names are written as they are, without XML escaping.
#include "metadata_writer.h"
#include "number_text.h"

namespace quillon_mtd {

namespace {

// Longer than any data document (128 boxes of four 16-bit corners and two
// 20-digit times), so that a reused buffer never grows again.
constexpr size_t kDataXmlCapacity = 8192;

// The same time goes into both attributes. No line end is added here, because the "k" document
// stays on one line while GetConfigXml adds its own.
void AppendHeader(std::string& out, const char* type, uint64_t time) {
  out += "<metadata type=\"";
  out += type;
  out += "\" time=\"";
  AppendDecimal(out, time);
  out += "\" system_time=\"";
  AppendDecimal(out, time);
  out += "\">";
}

void AppendIdLine(std::string& out, const char* indent, const char* tag, uint32_t value) {
  out += indent;
  out += '<';
  out += tag;
  out += '>';
  AppendDecimal(out, value);
  out += "</";
  out += tag;
  out += ">\n";
}

// Both motion resources belong to the one motion engine, so the owner is fixed here and must stay
// the id that GetConfigXml declares under engines.
void AppendResource(std::string& out, const char* name, int32_t id) {
  out += "\t\t<resource name=\"";
  out += name;
  out += "\">\n";
  AppendIdLine(out, "\t\t\t", "id", static_cast<uint32_t>(id));
  AppendIdLine(out, "\t\t\t", "owner", static_cast<uint32_t>(MOTION_ENGINE_ID));
  out += "\t\t\t<mod>replace</mod>\n";
  out += "\t\t</resource>\n";
}

}  // namespace

// Builds the sections in a fixed order: size and time base, events, engines, resources,
// statistics. Events, engines and statistics are left out when they would be empty, but the
// resources element is written even with nothing in it.
void MetadataWriter::GetConfigXml(std::string& out, uint64_t time) {
  // Either resource needs the motion event and its engine, so one flag governs both sections.
  const bool motion = m_levelEnabled || m_boxesEnabled;
  out.clear();
  AppendHeader(out, "c", time);
  out += '\n';
  out += "\t<size>";
  AppendDecimal(out, static_cast<uint32_t>(m_width));
  out += ',';
  AppendDecimal(out, static_cast<uint32_t>(m_height));
  out += "</size>\n";
  AppendIdLine(out, "\t", "system_time_unit", static_cast<uint32_t>(m_systemTimeUnit));
  out += "\t<system_time_epoch>";
  AppendDecimal(out, m_systemTimeEpoch);
  out += "</system_time_epoch>\n";

  // Analytics events open this section even with motion switched off.
  if (motion || !m_events.empty()) {
    out += "\t<events>\n";
    if (motion) {
      out += "\t\t<event name=\"Motion Event 1\">\n";
      out += "\t\t\t<type>Motion Event</type>\n";
      AppendIdLine(out, "\t\t\t", "id", static_cast<uint32_t>(MOTION_EVENT_ID));
      out += "\t\t\t<zone>0</zone>\n";
      out += "\t\t</event>\n";
    }
    for (const MetadataEvent& ev : m_events) {
      out += "\t\t<event name=\"";
      out += ev.name;
      out += "\">\n";
      out += "\t\t\t<type>";
      out += ev.type;
      out += "</type>\n";
      AppendIdLine(out, "\t\t\t", "id", static_cast<uint32_t>(ev.id));
      out += "\t\t\t<zone>0</zone>\n";
      out += "\t\t\t<attributes>\n";
      out += "\t\t\t\t<att>\n";
      out += "\t\t\t\t\t<name>Lanternix Event Id</name>\n";
      // The cast makes the text unsigned: an attribute value of -1 is written as 4294967295.
      AppendIdLine(out, "\t\t\t\t\t", "value", static_cast<uint32_t>(ev.attributeValue));
      out += "\t\t\t\t</att>\n";
      out += "\t\t\t</attributes>\n";
      out += "\t\t</event>\n";
    }
    out += "\t</events>\n";
  }

  if (motion) {
    out += "\t<engines>\n";
    out += "\t\t<engine name=\"Motion Engine\">\n";
    AppendIdLine(out, "\t\t\t", "id", static_cast<uint32_t>(MOTION_ENGINE_ID));
    out += "\t\t</engine>\n";
    out += "\t</engines>\n";
  }

  out += "\t<resources>\n";
  // These ids are the ones GetDataXml puts into its ref attributes under the same two flags.
  // Change both places together, or the data will refer to a resource that was not declared.
  if (m_levelEnabled) AppendResource(out, "MotionLevel", MOTION_LEVEL_RESOURCE_ID);
  if (m_boxesEnabled) AppendResource(out, "MotionBoxes", MOTION_BOXES_RESOURCE_ID);
  out += "\t</resources>\n";

  if (!m_statistics.empty()) {
    out += "\t<statistics>\n";
    for (const MetadataStat& st : m_statistics) {
      out += "\t\t<stat name=\"";
      out += st.name;
      out += "\">\n";
      out += "\t\t\t<type>sample</type>\n";
      AppendIdLine(out, "\t\t\t", "id", static_cast<uint32_t>(st.id));
      // Ties the statistic to an event written above: the first people-counting event has id
      // 31101, so its "Entries" and "Exits" both name 31101 as owner.
      AppendIdLine(out, "\t\t\t", "owner", static_cast<uint32_t>(st.owner->id));
      out += "\t\t</stat>\n";
    }
    out += "\t</statistics>\n";
  }
  out += "</metadata>\n";
  // Lowered only once the text is complete; switching on a resource, adding an event or changing
  // one raises it again.
  m_configChanged = false;
}

// Writes whatever level and boxes are stored at the moment. The pending flag is not consulted, so
// a call without new motion repeats the last values under the new time.
void MetadataWriter::GetDataXml(std::string& out, uint64_t time) {
  if (out.capacity() < kDataXmlCapacity) out.reserve(kDataXmlCapacity);
  out.clear();
  AppendHeader(out, "k", time);
  out += "<resources>";
  if (m_levelEnabled) {
    out += "<resource ref=\"";
    AppendDecimal(out, static_cast<uint32_t>(MOTION_LEVEL_RESOURCE_ID));
    out += "\"><value>";
    // At most 6 significant digits: one moving cell out of three is written as 33.3333.
    AppendGeneral(out, m_level);
    out += "</value></resource>";
  }
  if (m_boxesEnabled) {
    out += "<resource ref=\"";
    AppendDecimal(out, static_cast<uint32_t>(MOTION_BOXES_RESOURCE_ID));
    out += "\">";
    // With no boxes the resource element is still written, only empty, which tells a scene without
    // motion apart from boxes being switched off.
    for (const MotionBox& b : m_boxes) {
      out += "<object>";
      AppendDecimal(out, b.x1);
      out += ',';
      AppendDecimal(out, b.y1);
      out += ',';
      AppendDecimal(out, b.x2);
      out += ',';
      AppendDecimal(out, b.y2);
      out += "</object>";
    }
    out += "</resource>";
  }
  out += "</resources></metadata>\n";
  m_dataPending = false;
}

}  // namespace quillon_mtd
