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

ExportGate::Pass::~Pass() {
  Innermost().Set(outer_);
  std::function<void()> destroy;
  {
    std::lock_guard<std::mutex> lock(gate_->mutex_);
    if (--gate_->inFlight_ == 0) destroy = std::move(gate_->destroy_);
    // Notified under the lock: the waiter cannot free the gate before this
    // destructor has let go of the mutex.
    gate_->left_.notify_all();
  }
  // The gate may be gone from here on.
  if (destroy) destroy();
}

int ExportGate::HeldByThisThread(const ExportGate* gate) {
  int n = 0;
  for (const Pass* p = static_cast<const Pass*>(Innermost().Get()); p != nullptr; p = p->outer_) {
    n += p->gate_ == gate ? 1 : 0;
  }
  return n;
}

int ExportGate::WaitForOtherThreads() {
  const int own = HeldByThisThread(this);
  std::unique_lock<std::mutex> lock(mutex_);
  left_.wait(lock, [&] { return inFlight_ <= own; });
  return own;
}

void ExportGate::DestroyWhenIdle(std::function<void()> destroy) {
  std::lock_guard<std::mutex> lock(mutex_);
  destroy_ = std::move(destroy);
}
