// Keeps count of the completion handlers that one asynchronous socket still
// owes a run, so that the socket's owner can wait for every one of them
// before it goes away.  A handler counts from the moment it is wrapped until
// the wrapper and every copy of it are gone: after it ran, or when the I/O
// service dropped it.  An owner that cannot wait any longer abandons the
// rest: their code then never runs, they only go away.
#pragma once

#include <chrono>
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
    auto token = std::make_shared<Token>(state_);
    return [token, h = std::move(handler)](auto&&... args) mutable {
      const Token::Run run(*token);
      if (run.entered()) h(std::forward<decltype(args)>(args)...);
    };
  }

  // Blocks until no wrapped handler is left, or until the deadline; true
  // when none is left.
  bool WaitIdleUntil(std::chrono::steady_clock::time_point deadline);
  // From now on no wrapped handler runs its code.  Returns once none is
  // running it any more (a handler already inside finishes; the driver's
  // handlers never block).
  void Abandon();
  int Pending() const;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int pending = 0;
    int running = 0;
    bool abandoned = false;
  };

  // Shares the state with the gate, so that a handler the service drops
  // after its owner has gone still counts down safely.
  class Token {
   public:
    explicit Token(std::shared_ptr<State> state);
    ~Token();
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

    // One run of the handler: entered unless the gate was abandoned.
    class Run {
     public:
      explicit Run(Token& token);
      ~Run();
      Run(const Run&) = delete;
      Run& operator=(const Run&) = delete;
      bool entered() const { return entered_; }

     private:
      State& state_;
      bool entered_;
    };

   private:
    std::shared_ptr<State> state_;
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};
