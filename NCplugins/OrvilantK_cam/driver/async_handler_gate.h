// Keeps count of the completion handlers that one asynchronous socket still
// owes a run, so that the socket's owner can wait for every one of them
// before it goes away.  A handler counts from the moment it is wrapped until
// the wrapper and every copy of it are gone: after it ran, or when the I/O
// service dropped it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

class AsyncHandlerGate {
 public:
  AsyncHandlerGate() = default;
  AsyncHandlerGate(const AsyncHandlerGate&) = delete;
  AsyncHandlerGate& operator=(const AsyncHandlerGate&) = delete;

  template <typename Handler>
  auto Track(Handler handler) {
    auto token = std::make_shared<Token>(this);
    return [token, h = std::move(handler)](auto&&... args) mutable {
      h(std::forward<decltype(args)>(args)...);
    };
  }

  // Blocks until no wrapped handler is left.
  void WaitIdle();
  int Pending() const;

 private:
  class Token {
   public:
    explicit Token(AsyncHandlerGate* gate);
    ~Token();
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

   private:
    AsyncHandlerGate* gate_;
  };

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  int pending_ = 0;
};
