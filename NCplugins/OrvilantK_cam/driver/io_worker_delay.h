// How long a camera's host threads wait for the shared I/O worker.  The
// worker runs handlers in the order they were posted, so once a wait of
// this camera has run out and its handler is still owed a run, a later
// handler cannot run sooner: the camera's next waits end at once, until the
// worker has caught up with the one it owed.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

// The longest wait for the worker to get to a handler: it runs every
// camera's handlers one at a time and none of them blocks, so only a worker
// held up by the system takes this long.
constexpr std::chrono::milliseconds kIoWorkerWait{2000};

class IoWorkerDelay {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // One posted handler that a host thread waits for.  The handler calls
  // Ran when it runs; the host thread calls GaveUp when its wait ran out.
  class Wait {
   public:
    explicit Wait(std::shared_ptr<std::atomic<int>> owed) : owed_(std::move(owed)) {}
    void Ran() {
      if (state_.exchange(kRan) == kGaveUp) --*owed_;
    }
    void GaveUp() {
      if (state_.exchange(kGaveUp) == kPending) ++*owed_;
    }

   private:
    static constexpr int kPending = 0, kRan = 1, kGaveUp = 2;
    std::atomic<int> state_{kPending};
    std::shared_ptr<std::atomic<int>> owed_;
  };

  explicit IoWorkerDelay(std::chrono::milliseconds limit = kIoWorkerWait) : limit_(limit) {}

  // True while a handler whose wait ran out is still owed a run.
  bool Late() const { return owed_->load() > 0; }
  // A wait that starts now, for a handler posted now, ends at this point.
  TimePoint Deadline() const {
    const TimePoint now = std::chrono::steady_clock::now();
    return Late() ? now : now + limit_;
  }
  std::shared_ptr<Wait> Start() const { return std::make_shared<Wait>(owed_); }

 private:
  std::chrono::milliseconds limit_;
  // Handlers whose waits ran out and that have not run yet; shared with
  // them, since the worker may drop them after the camera is gone.
  std::shared_ptr<std::atomic<int>> owed_ = std::make_shared<std::atomic<int>>(0);
};
