// How much audio one talk-back connection carries: its POST announces this
// length, so the audio handed to one connection must never go past it.  And
// how much of it may wait for a camera that does not read.
#pragma once

#include <atomic>
#include <cstdint>

namespace velmora {

constexpr uint32_t kTalkBudgetBytes = 2000000000u;

// True when a chunk of `length` bytes, after `sent` bytes on the current
// connection, would go past the announced length: the connection is then
// restarted first.  The sum is taken in 64 bits: in 32 bits a chunk of more
// than 2,294,967,295 bytes would wrap it and be written past the length.
constexpr bool TalkChunkExceedsBudget(uint32_t sent, uint32_t length) {
  return uint64_t{sent} + length > kTalkBudgetBytes;
}

// Audio handed over and not yet written to the connection: minutes of PCMU,
// a minute of 16 kHz stereo L16, room for a host that hands over a burst
// far faster than real time.  Only a camera that stops reading fills it.
constexpr uint64_t kTalkQueueBytes = 4u << 20;

// Takes room for a chunk of `length` bytes in the queue whose unwritten
// bytes `queued` counts (several host threads may hand over audio at once).
// False when it does not fit; a chunk always fits into an empty queue, so no
// chunk size is refused for ever.
inline bool ReserveTalkQueue(std::atomic<uint64_t>& queued, uint32_t length) {
  uint64_t now = queued.load();
  do {
    if (now != 0 && now + length > kTalkQueueBytes) return false;
  } while (!queued.compare_exchange_weak(now, now + length));
  return true;
}

}  // namespace velmora
