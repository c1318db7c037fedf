// The poll thread of a connected camera: one CNetworkCamera::Poll about
// once a second until it is stopped.
#pragma once

#include <boost/thread/thread.hpp>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/wake_event.h"

class CNetworkCamera;

class CNCMotionThread {
 public:
  static constexpr std::size_t kStackBytes = 262144;

  // Keeps the camera; Start begins polling it.
  explicit CNCMotionThread(CNetworkCamera* camera);
  // Starts the thread when the camera is not null.  Separate from the
  // constructor so that the camera holds the object before its first poll.
  void Start();
  // Stops the thread and always joins it when it can be joined; on the poll
  // thread itself (the camera destroyed from inside its poll) it lets the
  // thread go instead, which then only returns.
  virtual ~CNCMotionThread();
  CNCMotionThread(const CNCMotionThread&) = delete;
  CNCMotionThread& operator=(const CNCMotionThread&) = delete;

  bool IsStopped();
  // Also ends the socket waits of the poll that watch StopWake.
  void Stop();
  bool IsFinished();
  // Set by Stop: a blocking read of the poll waits on it besides its socket.
  const nc::platform::WakeEvent& StopWake() const { return m_stopWake; }
  static uint32_t ThreadProc(CNCMotionThread* self);

 private:
  // The pause between polls; on the system clock Stop cuts it short.
  void Pause(uint32_t milliseconds);

  bool m_stop = false;
  std::mutex m_stopMutex;
  std::condition_variable m_stopSignal;
  nc::platform::WakeEvent m_stopWake;
  bool m_finished = false;
  std::mutex m_finishedMutex;
  boost::thread m_thread;
  CNetworkCamera* m_camera = nullptr;
};
