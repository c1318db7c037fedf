// Host-name resolution to one IPv4 address, safe to call from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace nc::platform {

// Dotted text or a host name; on success *addrNetOrder holds the first IPv4
// address in network byte order.
bool ResolveIPv4(const std::string& host, uint32_t* addrNetOrder);

// Dotted-quad text of an address in network byte order.
std::string IPv4ToText(uint32_t addrNetOrder);

}  // namespace nc::platform
