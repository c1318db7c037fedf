// Keeps count of the threads that are inside a device's code at a moment
// when they may call the host, so that Quit can wait for them (or leave the
// destruction to the last of them) before it destroys the device under
// them.  Every per-device export holds a Pass for its duration, and so does
// each of the device's own threads while it works for the device.  Passes
// nest: a host callback made during an export may call another export of
// the same device on the same thread, which only counts once more.  The
// device keeps a second gate of this kind for its host callbacks in flight.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class ExportGate {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  ExportGate() = default;
  ExportGate(const ExportGate&) = delete;
  ExportGate& operator=(const ExportGate&) = delete;

  class Pass {
   public:
    explicit Pass(ExportGate& gate);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // Lets go of the gate before the end of the scope.  True when this was
    // the last pass of a device whose destruction was left to it, which has
    // then run: the device, and whatever object of it the caller runs on,
    // is gone, and the caller must only return.
    bool Leave();

   private:
    ExportGate* gate_;
    Pass* outer_;
    friend class ExportGate;
  };

  // How many passes of this gate the calling thread holds.
  int HeldByThisThread() const;
  // How many passes are held on all threads together.
  int InFlight() {
    std::lock_guard<std::mutex> lock(mutex_);
    return inFlight_;
  }
  // Waits until the passes held on other threads have left, or until the
  // deadline; true when they have.
  bool WaitForOtherThreadsUntil(TimePoint deadline);
  // Runs destroy once the last pass leaves, on that pass's thread, after the
  // pass let go of the gate; at once on this thread when no pass is held.
  // For a Quit that must not wait for the threads inside the device.
  void DestroyWhenIdle(std::function<void()> destroy);

 private:
  std::mutex mutex_;
  std::condition_variable left_;
  int inFlight_ = 0;
  std::function<void()> destroy_;
};
