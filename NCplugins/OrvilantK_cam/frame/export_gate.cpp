#include "frame/export_gate.h"

#include <utility>

#include "platform/thread_slot.h"

namespace {
// The passes this thread holds, innermost first, of any device.
nc::platform::ThreadSlot& Innermost() {
  static nc::platform::ThreadSlot slot;
  return slot;
}
}  // namespace

ExportGate::Pass::Pass(ExportGate& gate)
    : gate_(&gate), outer_(static_cast<Pass*>(Innermost().Get())) {
  {
    std::lock_guard<std::mutex> lock(gate_->mutex_);
    ++gate_->inFlight_;
  }
  Innermost().Set(this);
}

ExportGate::Pass::~Pass() { Leave(); }

bool ExportGate::Pass::Leave() {
  if (gate_ == nullptr) return false;
  ExportGate* gate = gate_;
  gate_ = nullptr;
  Innermost().Set(outer_);
  std::function<void()> destroy;
  {
    std::lock_guard<std::mutex> lock(gate->mutex_);
    if (--gate->inFlight_ == 0) destroy = std::move(gate->destroy_);
    // Notified under the lock: the waiter cannot free the gate before this
    // pass has let go of the mutex.
    gate->left_.notify_all();
  }
  // The gate may be gone from here on.
  if (!destroy) return false;
  destroy();
  return true;
}

int ExportGate::HeldByThisThread() const {
  int n = 0;
  for (const Pass* p = static_cast<const Pass*>(Innermost().Get()); p != nullptr; p = p->outer_) {
    n += p->gate_ == this ? 1 : 0;
  }
  return n;
}

bool ExportGate::WaitForOtherThreadsUntil(TimePoint deadline) {
  const int own = HeldByThisThread();
  std::unique_lock<std::mutex> lock(mutex_);
  return left_.wait_until(lock, deadline, [&] { return inFlight_ <= own; });
}

void ExportGate::DestroyWhenIdle(std::function<void()> destroy) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inFlight_ > 0) {
      destroy_ = std::move(destroy);
      return;
    }
  }
  destroy();
}
