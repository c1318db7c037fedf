/*
 * Finds which interface holds a local IPv4 address by walking the system's address list, and ties
 * a socket to an interface by name.
 */
#include "platform/interfaces.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace nc::platform {

bool InterfaceNameOfIPv4(uint32_t addrNetOrder, std::string* name) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* p = list; p != nullptr && !found; p = p->ifa_next) {
    // An interface with no address assigned is listed with a null ifa_addr.
    if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET || p->ifa_name == nullptr) continue;
    sockaddr_in sin;
    std::memcpy(&sin, p->ifa_addr, sizeof sin);
    if (sin.sin_addr.s_addr == addrNetOrder) {
      *name = p->ifa_name;
      found = true;
    }
  }
  freeifaddrs(list);
  return found;
}

bool BindSocketToInterface(int fd, const std::string& name) {
  // The length includes the terminating NUL: "eth0" passes 5 bytes.
  return setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name.c_str(),
                    static_cast<socklen_t>(name.size() + 1)) == 0;
}

}  // namespace nc::platform
