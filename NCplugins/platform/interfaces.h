// Which network interface carries a local IPv4 address.  On the host's
// platform a socket bound to an address hears that interface's broadcasts;
// here a socket has to be tied to the interface by name for that.
#pragma once

#include <cstdint>
#include <string>

namespace nc::platform {

// The name of the interface that has addrNetOrder configured; false when no
// interface has it.
bool InterfaceNameOfIPv4(uint32_t addrNetOrder, std::string* name);

// Ties a socket to an interface, so that it receives only what arrives there
// and sends only through it.
bool BindSocketToInterface(int fd, const std::string& name);

}  // namespace nc::platform
