/*
 * Tokens are refilled lazily from the elapsed time whenever one is asked for, so no timer is
 * needed.
 */
#include "response_budget.h"

namespace zamp {

ResponseBudget::ResponseBudget(unsigned depth_, Clock::duration refill_, Clock::time_point now)
    : depth(depth_), refill(refill_), tokens(depth_), counted_until(now) {}

void ResponseBudget::Refill(Clock::time_point now) {
  if (tokens >= depth || now <= counted_until) {
    // A full bucket gains nothing: time spent full does not count later.
    if (tokens >= depth) counted_until = now;
    return;
  }
  const Clock::rep gained = (now - counted_until) / refill;
  if (gained >= static_cast<Clock::rep>(depth - tokens)) {
    tokens = depth;
    counted_until = now;
  } else if (gained > 0) {
    tokens += static_cast<unsigned>(gained);
    // Advances by whole refills only, so the remainder still counts: 1200 ms at 500 ms each adds
    // two tokens and keeps 200 ms.
    counted_until += gained * refill;
  }
}

bool ResponseBudget::Take(Clock::time_point now) {
  Refill(now);
  if (tokens == 0) return false;
  --tokens;
  return true;
}

}  // namespace zamp
