// Motion from the metadata messages of a stream: each message's motion mask
// is folded into the camera's 10 x 10 motion grid, and motion is reported at
// most once every half second while it lasts (the grid gathers what comes in
// between); the end of motion is reported at once.
#include <algorithm>

#include "motion_mask.h"
#include "velmora_camera.h"

namespace {
constexpr int32_t kMetadataEventType = 3;
constexpr int64_t kMotionReportSpacing = 5000000;  // 0.5 s in 100-ns units
}  // namespace

int32_t CVelmoraCamera::OnStreamEvent(const uint8_t* data, int32_t length, uint32_t /*timeLo*/,
                                      uint32_t /*timeHi*/, NC_Word /*reserved*/, int32_t type) {
  if (type != kMetadataEventType) return 0;
  const auto mask = velmora::FindMotionMask(data, length);
  if (!mask) return 1;

  std::lock_guard<std::mutex> lock(m_motionMaskMutex);
  if (m_motionGrid.size() < velmora::kMotionGridCells) return 1;
  const int32_t count = velmora::FoldMotionMask(*mask, m_motionGrid.data());
  const int64_t now = Clock().Now();
  if (count > 0) {
    if (now <= m_lastMaskReport + kMotionReportSpacing) return 0;
    const int32_t level = count * 100 / static_cast<int32_t>(m_motionGrid.size());
    if ((m_capabilities & NC_CAP_MOTION_GRID) != 0) {
      FeedAnalytics(m_motionGrid.data());
    } else if ((m_capabilities & NC_CAP_MOTION_LEVEL) != 0) {
      SetMotionLevel(level, 0);
    }
    m_lastMaskReport = now;
    std::fill(m_motionGrid.begin(), m_motionGrid.end(), 0);
    SendMetadata();
    return 0;
  }
  if ((m_capabilities & NC_CAP_MOTION_GRID) != 0) {
    std::fill(m_motionGrid.begin(), m_motionGrid.end(), 0);
    FeedAnalytics(m_motionGrid.data());
  } else if ((m_capabilities & NC_CAP_MOTION_LEVEL) != 0) {
    SetMotionLevel(0, 0);
  }
  SendMetadata();
  m_lastMaskReport = 0;
  return 0;
}
