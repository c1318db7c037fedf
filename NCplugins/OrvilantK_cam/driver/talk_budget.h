// How much audio one talk-back connection carries: its POST announces this
// length, so the audio handed to one connection must never go past it.
#pragma once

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

}  // namespace velmora
