// Keeps count of the exports in flight on one device, so that Quit can wait
// for them before it destroys the device under them.  Every per-device
// export holds a Pass for its duration.  Passes nest: a host callback made
// during an export may call another export of the same device on the same
// thread, which only counts once more.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

class ExportGate {
 public:
  ExportGate() = default;
  ExportGate(const ExportGate&) = delete;
  ExportGate& operator=(const ExportGate&) = delete;

  class Pass {
   public:
    explicit Pass(ExportGate& gate);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

   private:
    ExportGate* gate_;
    Pass* outer_;
    friend class ExportGate;
  };

  // Waits until every export in flight on other threads has left, and
  // returns how many this thread itself holds (a Quit from a host callback
  // made during an export of the device).
  int WaitForOtherThreads();
  // Runs destroy once the last export in flight leaves, on that export's
  // thread, after its pass let go of the gate.  For a Quit that cannot
  // destroy the device at once because its own thread is inside an export.
  void DestroyWhenIdle(std::function<void()> destroy);

 private:
  static int HeldByThisThread(const ExportGate* gate);

  std::mutex mutex_;
  std::condition_variable left_;
  int inFlight_ = 0;
  std::function<void()> destroy_;
};
