/*
 * Decides whether the process sits in the closed test network, and opens sockets that belong to
 * the network's other side. The check passes only when the device namespace can be read, the set
 * of links matches exactly and the host address is on the host link; the first failing test
 * supplies the reason. Opening a socket moves the calling thread into the device namespace for a
 * moment and back again.
 */
#include "test_namespace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>

namespace discsim {

// Text that is not an IPv4 address yields 0, because the result starts zeroed and a failed parse
// leaves it so.
unsigned int Ip(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

bool InsideTestNamespaces(std::string* why) {
  const char* dev = std::getenv("NC_DISC_DEVICE_NETNS");
  if (dev == nullptr || access(dev, R_OK) != 0) {
    *why = "not started by netns_run (no device namespace)";
    return false;
  }
  std::set<std::string> links;
  if (struct if_nameindex* list = if_nameindex()) {
    for (struct if_nameindex* p = list; p->if_index != 0; ++p) links.insert(p->if_name);
    if_freenameindex(list);
  }
  // Compared as a whole set: an additional link, a missing one or a failed listing all lead to
  // refusal.
  if (links != std::set<std::string>{"lo", kHostLink}) {
    *why = "this namespace has other links than lo and " + std::string(kHostLink);
    return false;
  }
  bool hasAddress = false;
  ifaddrs* addrs = nullptr;
  if (getifaddrs(&addrs) == 0) {
    for (ifaddrs* p = addrs; p != nullptr; p = p->ifa_next) {
      if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET) continue;
      sockaddr_in sin;
      std::memcpy(&sin, p->ifa_addr, sizeof sin);
      if (std::strcmp(p->ifa_name, kHostLink) == 0 && sin.sin_addr.s_addr == Ip(kHostIp)) hasAddress = true;
    }
    freeifaddrs(addrs);
  }
  if (!hasAddress) {
    *why = std::string(kHostLink) + " lacks " + kHostIp;
    return false;
  }
  return true;
}

int DeviceSideUdpSocket() {
  const char* dev = std::getenv("NC_DISC_DEVICE_NETNS");
  if (dev == nullptr) return -1;
  // setns moves just the calling thread, so the way back must be this thread's namespace;
  // /proc/self would name the main thread's.
  const int own = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int other = open(dev, O_RDONLY | O_CLOEXEC);
  int fd = -1;
  // A socket keeps the namespace it was created in, so the thread needs to be over there for the
  // socket call alone.
  if (own >= 0 && other >= 0 && setns(other, CLONE_NEWNET) == 0) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (setns(own, CLONE_NEWNET) != 0) {
      // This thread cannot get back; nothing it does may count as host side.
      std::abort();
    }
  }
  if (own >= 0) close(own);
  if (other >= 0) close(other);
  return fd;
}

}  // namespace discsim
