/*
 * Defines the process's own setsockopt, which applies the current rule to receive buffer requests
 * and forwards the rest to the next definition the dynamic linker knows. The rule is one
 * process-wide atomic, read once per call, so a change affects later calls and leaves existing
 * buffers alone. To see what sockets actually got, a second function walks the process's open
 * descriptors and asks the kernel.
 */
#include "stock_receive_buffer.h"

#include <dirent.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace discsim {
namespace {

std::atomic<ReceiveBufferRule> rule{ReceiveBufferRule::Unchanged};

using SetsockoptFn = int (*)(int, int, int, const void*, socklen_t);

SetsockoptFn RealSetsockopt() {
  // RTLD_NEXT skips this program's own setsockopt; calling it by name here would recurse without
  // end. The static makes the lookup happen once, even with several threads.
  static const SetsockoptFn real = reinterpret_cast<SetsockoptFn>(dlsym(RTLD_NEXT, "setsockopt"));
  return real;
}

}  // namespace

void SetReceiveBufferRule(ReceiveBufferRule r) { rule = r; }

std::vector<int> ReceiveBuffersOf(uint32_t local_ip, uint16_t port) {
  std::vector<int> sizes;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return sizes;
  while (dirent* e = readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, and the descriptor that this directory walk
    // itself has open.
    if (end == e->d_name || *end != '\0' || fd == dirfd(fds)) continue;
    int type = 0;
    socklen_t len = sizeof type;
    // On files and pipes getsockopt fails, so they drop out here together with stream sockets.
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_DGRAM) continue;
    sockaddr_in local{};
    len = sizeof local;
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &len) != 0 ||
        local.sin_family != AF_INET || local.sin_addr.s_addr != local_ip || ntohs(local.sin_port) != port) {
      continue;
    }
    int size = 0;
    len = sizeof size;
    // Linux reports twice the size that was set, so a granted 212,992 reads back as 425,984.
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_RCVBUF, &size, &len) == 0) sizes.push_back(size);
  }
  closedir(fds);
  return sizes;
}

}  // namespace discsim

// Every setsockopt of the process, the loaded plug-in's included (the
// build hides symbols by default; this one must be seen).
extern "C" __attribute__((visibility("default"))) int setsockopt(int fd, int level, int name, const void* value,
                                                                 socklen_t length) __THROW {
  using discsim::ReceiveBufferRule;
  const ReceiveBufferRule r = discsim::rule.load();
  const discsim::SetsockoptFn real = discsim::RealSetsockopt();
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  // A null or too short value is passed through unchanged, so the caller gets the kernel's own
  // error for it.
  if (r != ReceiveBufferRule::Unchanged && level == SOL_SOCKET && value != nullptr && length >= sizeof(int)) {
    // EPERM is what the kernel returns without CAP_NET_ADMIN. Under StockCap the call falls
    // through to the kernel instead.
    if (name == SO_RCVBUFFORCE && r == ReceiveBufferRule::StockCapWithoutForce) {
      errno = EPERM;
      return -1;
    }
    if (name == SO_RCVBUF) {
      int requested;
      std::memcpy(&requested, value, sizeof requested);
      // A request for 4,194,304 becomes 212,992 and one for 65,536 stays as it is. The real kernel
      // may still cut it further by its own limit.
      const int granted = std::min(requested, discsim::kStockReceiveBufferMax);
      return real(fd, level, name, &granted, sizeof granted);
    }
  }
  return real(fd, level, name, value, length);
}
