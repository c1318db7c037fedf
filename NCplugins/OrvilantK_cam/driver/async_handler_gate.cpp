/*
 * Keeps two counts, living tokens and handler runs in progress, under one mutex shared by the gate
 * and its tokens, and wakes the waiters when either count falls to zero.
 */
#include "async_handler_gate.h"

AsyncHandlerGate::Token::Token(std::shared_ptr<State> state) : state_(std::move(state)) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  ++state_->pending;
}

AsyncHandlerGate::Token::~Token() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (--state_->pending == 0) state_->changed.notify_all();
}

AsyncHandlerGate::Token::Run::Run(Token& token) : state_(*token.state_) {
  std::lock_guard<std::mutex> lock(state_.mutex);
  // Testing the flag and raising running under one lock means Abandon either waits for this run or
  // keeps it out.
  entered_ = !state_.abandoned;
  if (entered_) ++state_.running;
}

AsyncHandlerGate::Token::Run::~Run() {
  if (!entered_) return;
  std::lock_guard<std::mutex> lock(state_.mutex);
  if (--state_.running == 0) state_.changed.notify_all();
}

bool AsyncHandlerGate::WaitIdleUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->changed.wait_until(lock, deadline, [this] { return state_->pending == 0; });
}

// Must not be called from inside a tracked handler: that handler's own run would keep running
// above zero.
void AsyncHandlerGate::Abandon() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->abandoned = true;
  state_->changed.wait(lock, [this] { return state_->running == 0; });
}

int AsyncHandlerGate::Pending() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->pending;
}
