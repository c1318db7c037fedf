// One poll of the poll thread: the event stream every poll, and every five
// seconds the refresh of alarm and output sources, their expiry and, now
// and then, the configuration-hash check.
#include "frame/motion_thread.h"
#include "frame/network_camera.h"

namespace {
constexpr int64_t kBlockPeriod = 5 * kFileTimeSecond;
constexpr int64_t kExpiryAge = 240 * kFileTimeSecond;
}  // namespace

void CNetworkCamera::Poll() {
  CNCMotionThread* thread = m_motionThread.load();
  if (thread == nullptr || thread->IsStopped()) return;
  if (!IsCamConnected()) {
    m_lastPollBlock = 0;
    return;
  }
  IFrameClock& clock = Clock();
  const int64_t now = clock.Now();
  if (m_lastPollBlock < now - kBlockPeriod) {
    m_lastPollBlock = m_lastPollBlock == 0 ? 1 : clock.Now();
    if (m_ioEnabled != 0) RefreshIOSources();
    if (thread->IsStopped()) return;
    if (m_motionEnabled != 0) RefreshEventSources();
    if (thread->IsStopped()) return;
    if (m_expireAlarms) ExpireAlarms(clock.Now() - kExpiryAge);
    if (m_expireAux) ExpireAux(clock.Now() - kExpiryAge);
    if (thread->IsStopped()) return;
    const auto reg = m_configChangedClbk;
    if (m_configCheckPeriod != 0 && reg.fn != nullptr) {
      if (++m_configCheckCounter >= m_configCheckPeriod) {
        std::string hash;
        if (GetConfigHash(hash) && hash != m_configHash) {
          CallHost(reg.fn, reg.context, hash.c_str(), reg.param);
          m_configHash = hash;
        }
        m_configCheckCounter = 0;
      }
    }
  }
  if (m_motionEnabled != 0 && IsCamConnected()) PollEvents();
  if (thread->IsStopped()) return;
  if (m_ioEnabled != 0 && IsCamConnected()) PollIO();
}
