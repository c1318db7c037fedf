/*
 * Turns dotted text or a host name into one IPv4 address, asking the system resolver only when the
 * text doesn't parse as an address, and turns an address back into text.
 */
#include "platform/resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace nc::platform {

bool ResolveIPv4(const std::string& host, uint32_t* addrNetOrder) {
  if (host.empty() || host.find('\0') != std::string::npos) return false;
  in_addr a{};
  if (inet_pton(AF_INET, host.c_str(), &a) == 1) {
    *addrNetOrder = a.s_addr;
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || res == nullptr) return false;
  bool found = false;
  for (addrinfo* p = res; p != nullptr; p = p->ai_next) {
    if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in sin;
      std::memcpy(&sin, p->ai_addr, sizeof sin);
      *addrNetOrder = sin.sin_addr.s_addr;
      found = true;
      break;
    }
  }
  freeaddrinfo(res);
  return found;
}

std::string IPv4ToText(uint32_t addrNetOrder) {
  in_addr a{};
  a.s_addr = addrNetOrder;
  char buf[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

}  // namespace nc::platform
