// Interrupting the blocking requests made on behalf of one camera.  Each
// camera owns a RequestInterrupt; a thread that works for the camera (an
// export, the poll thread, the import worker) makes it current with an
// InterruptScope, and every wait of the HTTP client on that thread (connect,
// send, the pause after sending, each wait for a piece of the reply) looks
// at it at least every kInterruptPollMs.  Trigger ends the requests of every
// scope that began before it; scopes begun afterwards run normally, so a
// camera that was disconnected can be used again.
//
// Header only: the device frame, the driver and the HTTP client all use it,
// and each is linked on its own into some test.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/sleep.h"
#include "platform/thread_slot.h"

namespace nc::http {

// Longest stretch a wait of a request runs before it looks at the interrupt.
constexpr int kInterruptPollMs = 100;

class RequestInterrupt {
 public:
  RequestInterrupt() = default;
  RequestInterrupt(const RequestInterrupt&) = delete;
  RequestInterrupt& operator=(const RequestInterrupt&) = delete;

  // Ends the requests of every scope begun before this call, sleeping ones at once.
  void Trigger() {
    {
      // Under the mutex, so that a sleeper between its look and its wait
      // cannot miss the notification.
      std::lock_guard<std::mutex> lock(mutex_);
      generation_.fetch_add(1);
    }
    triggered_.notify_all();
  }
  uint64_t Generation() const { return generation_.load(); }
  // Sleeps up to ms; false at once when a Trigger came after generation `since`.
  bool SleepUnlessTriggered(uint64_t since, uint32_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !triggered_.wait_for(lock, std::chrono::milliseconds(ms),
                                [&] { return generation_.load() != since; });
  }

 private:
  std::atomic<uint64_t> generation_{0};
  std::mutex mutex_;
  std::condition_variable triggered_;
};

// Makes interrupt current for this thread's requests while the scope lives.
// Scopes nest: a request ends when the interrupt of any scope around it is
// triggered (a host callback that calls an export of another camera; a
// worker with an interrupt of its own inside its camera's scope).  One
// nested in a scope of the same interrupt keeps the outer scope's start, so
// a Trigger between the two still ends the inner requests.
class InterruptScope {
 public:
  explicit InterruptScope(RequestInterrupt& interrupt)
      : interrupt_(&interrupt), since_(interrupt.Generation()), outer_(Current()) {
    for (const InterruptScope* s = outer_; s != nullptr; s = s->outer_) {
      if (s->interrupt_ == interrupt_) {
        since_ = s->since_;
        break;
      }
    }
    Slot().Set(this);
  }
  ~InterruptScope() { Slot().Set(outer_); }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

  // This thread's innermost scope, or null.
  static InterruptScope* Current() { return static_cast<InterruptScope*>(Slot().Get()); }
  // True when the interrupt of this scope or of one around it was triggered.
  bool Interrupted() const {
    for (const InterruptScope* s = this; s != nullptr; s = s->outer_) {
      if (s->interrupt_->Generation() != s->since_) return true;
    }
    return false;
  }
  // Sleeps up to ms unless interrupted; false when interrupted.
  bool Sleep(uint32_t ms) const {
    if (outer_ == nullptr) return interrupt_->SleepUnlessTriggered(since_, ms);
    // Woken by this scope's interrupt at once, by an outer one within a stretch.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (Interrupted()) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now()).count();
      if (left <= 0) return true;
      const auto step = static_cast<uint32_t>(left < kInterruptPollMs ? left : kInterruptPollMs);
      if (!interrupt_->SleepUnlessTriggered(since_, step)) return false;
    }
  }

 private:
  static nc::platform::ThreadSlot& Slot() {
    static nc::platform::ThreadSlot slot;
    return slot;
  }

  RequestInterrupt* interrupt_;
  uint64_t since_;
  InterruptScope* outer_;
};

// True when this thread's current request has been interrupted (false
// without a scope).
inline bool RequestInterrupted() {
  const InterruptScope* s = InterruptScope::Current();
  return s != nullptr && s->Interrupted();
}

// True while this thread works in a scope, so its waits must look at the interrupt.
inline bool InterruptScopeActive() { return InterruptScope::Current() != nullptr; }

// Sleeps up to ms; false, early, when this thread's request is interrupted.
inline bool InterruptibleSleep(uint32_t ms) {
  const InterruptScope* s = InterruptScope::Current();
  if (s == nullptr) {
    nc::platform::SleepMs(ms);
    return true;
  }
  return s->Sleep(ms);
}

}  // namespace nc::http
