// Motion levels of the motion areas and the device's metadata writer: a new
// writer on each first-stream Connect, motion grids fed to it, and the data
// document sent to the host in level or boxes mode.
#include <string>

#include "frame/network_camera.h"
#include "metadata/metadata_writer.h"
#include "platform/filetime.h"

// Turns motion data into metadata documents for the host. InitMetadataWriter creates the writer
// and sends its configuration; after that, levels stored in the alarm table or grids fed straight
// to the writer go out with SendMetadata. A level for an area that has no alarm entry is dropped,
// so the alarm has to be added first. The writer is used under m_metadataMutex.
void CNetworkCamera::SetMotionLevel(int32_t level, uint32_t number) {
  if ((m_capabilities & NC_CAP_MOTION_LEVEL) == 0) return;
  std::lock_guard<std::mutex> lock(m_alarmMutex);
  auto it = m_alarms.find(AlarmIdOf(number, ALARM_MOTION));
  if (it != m_alarms.end()) it->second.motionLevel = level;
}

void CNetworkCamera::FeedAnalytics(const uint8_t* grid) {
  if ((m_capabilities & NC_CAP_MOTION_GRID) == 0 || grid == nullptr) return;
  std::lock_guard<std::mutex> lock(m_metadataMutex);
  if (!m_metadataWriter) return;
  // The grid carries no size of its own, so the caller's data must match the writer's current
  // width and height.
  m_metadataWriter->SetMotionGrid(grid, static_cast<uint32_t>(m_metadataWriter->GetWidth()),
                                  static_cast<uint32_t>(m_metadataWriter->GetHeight()));
}

// Builds the data document into m_metadataXml and hands it to the host;
// the caller holds m_metadataMutex and has checked the writer.
void CNetworkCamera::SendDataDocumentLocked() {
  m_metadataWriter->GetDataXml(m_metadataXml, static_cast<uint64_t>(Clock().Now()));
  const auto reg = m_metaDataClbk;
  if (m_metadataXml.size() >= 1 && m_metadataXml.size() < MAX_METADATA_LENGTH &&
      reg.fn != nullptr) {
    const int64_t t = Clock().Now();
    CallHost(reg.fn, reg.context, m_metadataXml.c_str(),
             static_cast<int32_t>(m_metadataXml.size() - 1), nc::platform::FileTimeLow(t),
             nc::platform::FileTimeHigh(t), 0, METADATA_DATA, reg.param);
  }
}

void CNetworkCamera::SendMetadata() {
  // Boxes mode wins when the grid is both supported and allowed; the level path is then never
  // reached.
  if ((m_capabilities & NC_CAP_MOTION_GRID) != 0 && m_motionGridAllowed) {
    std::lock_guard<std::mutex> lock(m_metadataMutex);
    if (!m_metadataWriter) return;
    SendDataDocumentLocked();
    return;
  }
  if ((m_capabilities & NC_CAP_MOTION_LEVEL) == 0) return;
  // Both locks are held from here on, alarms first and then metadata. Code that needs both must
  // keep this order or risk a deadlock.
  std::lock_guard<std::mutex> alarmLock(m_alarmMutex);
  // Below any real level, so -1 left after the loop means there is nothing to send. Areas at 40
  // and 130 give 130, which is capped to 100 for the writer.
  double highest = -1.0;
  for (const auto& kv : m_alarms) {
    if (kv.second.type == ALARM_MOTION && kv.second.motionLevel > highest) {
      highest = kv.second.motionLevel;
    }
  }
  if (highest == -1.0 || m_metaDataClbk.fn == nullptr) return;
  std::lock_guard<std::mutex> lock(m_metadataMutex);
  if (!m_metadataWriter) return;
  m_metadataWriter->UpdateMotionLevel(highest < 100.0 ? highest : 100.0);
  SendDataDocumentLocked();
}

void CNetworkCamera::InitMetadataWriter(int32_t width, int32_t height) {
  m_metadataWidth = width;
  m_metadataHeight = height;
  {
    std::lock_guard<std::mutex> lock(m_metadataMutex);
    m_metadataWriter = std::make_shared<quillon_mtd::MetadataWriter>(width, height);
    if ((m_capabilities & NC_CAP_MOTION_LEVEL) != 0) m_metadataWriter->SetMotionLevelEnabled();
    if ((m_capabilities & NC_CAP_MOTION_GRID) != 0 && m_motionGridAllowed) {
      m_metadataWriter->SetMotionBoxesEnabled();
    }
  }
  const auto reg = m_metaDataClbk;
  if (reg.fn == nullptr) return;
  const int64_t t = Clock().Now();
  std::string config;
  {
    std::lock_guard<std::mutex> lock(m_metadataMutex);
    m_metadataWriter->GetConfigXml(config, static_cast<uint64_t>(t));
  }
  CallHost(reg.fn, reg.context, config.c_str(), static_cast<int32_t>(config.size()) - 1,
           nc::platform::FileTimeLow(t), nc::platform::FileTimeHigh(t), 0, METADATA_CONFIG,
           reg.param);
}
