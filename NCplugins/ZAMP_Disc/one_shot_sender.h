// Blink and network-configuration messages: one broadcast from each local
// address, on the caller's thread, with sockets of the call's own.
#pragma once

#include <cstdint>
#include <vector>

#include "NCCommon.h"
#include "disc_records.h"

namespace zamp {

// 0 when the message went out from every address, 7 when a socket could not
// be set up or a send failed (the remaining addresses are not used), 1 for
// no addresses.
NC_Result send_blink(const char* mac, const std::vector<uint32_t>& addresses);

// As send_blink; also 1, with nothing sent, when a MAC text is not one of
// the two host forms.  The send buffer is wiped after use.
NC_Result send_net_cfg(const char* user, const char* password, const char* target_mac,
                       const char* address_mac, const DiscNetCfg& settings,
                       const std::vector<uint32_t>& addresses);

}  // namespace zamp
