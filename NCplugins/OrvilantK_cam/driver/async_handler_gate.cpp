#include "async_handler_gate.h"

AsyncHandlerGate::Token::Token(AsyncHandlerGate* gate) : gate_(gate) {
  std::lock_guard<std::mutex> lock(gate_->mutex_);
  ++gate_->pending_;
}

AsyncHandlerGate::Token::~Token() {
  // Notify while the lock is held: the waiter cannot return, and free the
  // gate, before this destructor has let go of the mutex.
  std::lock_guard<std::mutex> lock(gate_->mutex_);
  if (--gate_->pending_ == 0) gate_->idle_.notify_all();
}

void AsyncHandlerGate::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return pending_ == 0; });
}

int AsyncHandlerGate::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_;
}
