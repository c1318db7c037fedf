// The network-configuration message for one device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disc_records.h"

namespace zamp {

constexpr std::size_t kNetCfgBufferSize = 300;

// Writes the message into a zero-filled buffer of kNetCfgBufferSize bytes and
// returns its length (52 to 188).  user and password are cut to 8
// characters; the buffer holds the password afterwards, so the caller wipes it.
std::size_t BuildNetCfgMessage(uint8_t* buffer, const char* user, const char* password,
                               const uint8_t* target_mac8, const uint8_t* address_mac8,
                               const DiscNetCfg& settings);

}  // namespace zamp
