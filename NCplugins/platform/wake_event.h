// A wake-up that a thread's socket wait also watches: once set, every wait on
// it ends at once, so the thread that owns a blocking read can be stopped
// without the read's own timeout running out and without another thread
// touching the socket.
#pragma once

namespace nc::platform {

class WakeEvent {
 public:
  enum class Wait { Readable, TimedOut, Woken, Error };

  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  // Wakes every wait, those to come included; safe from any thread.
  void Set();

  // Waits up to timeoutMs for the socket to have bytes, an end of stream or
  // an error to report (Readable, which the receive that follows sorts out),
  // or for Set.  Without a descriptor of its own (the system had none to
  // give) it is a plain bounded wait.
  Wait WaitReadable(int socket, int timeoutMs) const;

 private:
  int m_fd = -1;
};

}  // namespace nc::platform
