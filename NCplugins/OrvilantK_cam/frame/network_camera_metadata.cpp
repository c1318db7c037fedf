// Motion levels of the motion areas and the device's metadata writer.  The
// writer itself belongs to the metadata subsystem; until it is attached the
// device has none, and the operations that need one do nothing.
#include "frame/network_camera.h"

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
}

void CNetworkCamera::SendMetadata() {
  std::lock_guard<std::mutex> lock(m_metadataMutex);
  if (!m_metadataWriter) return;
}

void CNetworkCamera::InitMetadataWriter(int32_t width, int32_t height) {
  m_metadataWidth = width;
  m_metadataHeight = height;
}
