// The datagram with which the plug-in answers another finder's request,
// built from the host's identity record for one local address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc_records.h"

namespace zamp {

// The identity response to a request with `source_id8`, describing the
// identity's address entry whose text (up to '/') equals local_ip_text.
// Empty when the identity has no such entry: nothing is to be sent.
std::vector<uint8_t> BuildIdentityResponse(const DiscDeviceInfo& identity, const std::string& local_ip_text,
                                           uint32_t local_ip, const uint8_t* source_id8);

// Mask of a decimal prefix length, network order; a missing, non-decimal or
// out-of-range (above 32) prefix gives 0.
uint32_t MaskFromPrefixText(const std::string& prefix);

}  // namespace zamp
