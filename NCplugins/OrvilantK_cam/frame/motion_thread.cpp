#include "frame/motion_thread.h"

#include <chrono>

#include "frame/frame_clock.h"
#include "frame/network_camera.h"
#include "http/request_interrupt.h"
#include "platform/thread_join.h"
#include "platform/thread_start.h"

namespace {
constexpr int64_t kPollPeriod = kFileTimeSecond;  // one poll a second
}

CNCMotionThread::CNCMotionThread(CNetworkCamera* camera) : m_camera(camera) {}

void CNCMotionThread::Start() {
  if (m_camera != nullptr && !m_thread.joinable()) {
    m_thread = nc::platform::StartThread(kStackBytes, [this] { ThreadProc(this); });
  }
}

CNCMotionThread::~CNCMotionThread() {
  Stop();
  // A finished thread still has to be joined: leaving it unjoined would
  // free the flags' mutexes under a thread that has not quite returned.
  nc::platform::JoinOrLetGo(m_thread);
}

bool CNCMotionThread::IsStopped() {
  std::lock_guard<std::mutex> lock(m_stopMutex);
  return m_stop;
}

void CNCMotionThread::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_stopMutex);
    m_stop = true;
  }
  m_stopSignal.notify_all();
  m_stopWake.Set();
}

void CNCMotionThread::Pause(uint32_t milliseconds) {
  IFrameClock& clock = m_camera->Clock();
  if (&clock != &SystemFrameClock()) {
    clock.SleepMs(milliseconds);
    return;
  }
  std::unique_lock<std::mutex> lock(m_stopMutex);
  m_stopSignal.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_stop; });
}

bool CNCMotionThread::IsFinished() {
  std::lock_guard<std::mutex> lock(m_finishedMutex);
  return m_finished;
}

uint32_t CNCMotionThread::ThreadProc(CNCMotionThread* self) {
  IFrameClock& clock = self->m_camera->Clock();
  while (!self->IsStopped()) {
    const int64_t t0 = clock.Now();
    // The poll may call the host, and the host may quit the camera from
    // there: the poll counts as inside the device until it has returned.
    ExportGate::Pass inside(self->m_camera->Gate());
    {
      // The camera's requests of this poll end when the camera interrupts
      // them; a poll that begins after that sees the quitting mark instead.
      nc::http::InterruptScope scope(self->m_camera->Interrupt());
      if (!self->m_camera->IsQuitting()) self->m_camera->Poll();
    }
    // The last to leave a camera being quit destroys it, and self with it.
    if (inside.Leave()) return 1;
    const int64_t d = clock.Now() - t0;
    if (d >= kPollPeriod) continue;
    if (self->IsStopped()) continue;
    // A clock set back makes d negative; the sleep still stays within a second.
    const int64_t ms = 1000 - d / 10000;
    if (ms > 0) self->Pause(static_cast<uint32_t>(ms < 1000 ? ms : 1000));
  }
  std::lock_guard<std::mutex> lock(self->m_finishedMutex);
  self->m_finished = true;
  return 1;
}
