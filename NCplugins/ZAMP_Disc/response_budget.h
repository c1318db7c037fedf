// How many identity responses a responder may still send.  Every request of
// 28 bytes would otherwise make the server broadcast up to 228 bytes, so that
// anyone on the network could make it flood the network.  A token bucket:
// at most `depth` responses in a row, then one more for every `refill` that
// passes.
#pragma once

#include <chrono>

namespace zamp {

class ResponseBudget {
 public:
  using Clock = std::chrono::steady_clock;

  ResponseBudget(unsigned depth, Clock::duration refill, Clock::time_point now);

  // True (and one response fewer left) when a response may be sent at `now`.
  bool Take(Clock::time_point now);

 private:
  void Refill(Clock::time_point now);

  const unsigned depth;
  const Clock::duration refill;
  unsigned tokens;
  Clock::time_point counted_until;  // time already turned into tokens
};

}  // namespace zamp
