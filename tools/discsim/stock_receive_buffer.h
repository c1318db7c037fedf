// A stock kernel's cap on socket receive buffers, simulated for the whole test
// process.  A stock kernel cuts every SO_RCVBUF request to net.core.rmem_max
// (212,992 bytes) and lets only a process with CAP_NET_ADMIN ask past it with
// SO_RCVBUFFORCE.  The rule is applied by this program's own setsockopt, which
// the loaded plug-in's calls reach before the C library's (the program exports
// the symbol; see tools/discsim/CMakeLists.txt), so the plug-in runs unchanged.
#pragma once

#include <cstdint>
#include <vector>

namespace discsim {

constexpr int kStockReceiveBufferMax = 212992;

enum class ReceiveBufferRule {
  Unchanged,             // this machine's own kernel settings
  StockCap,              // SO_RCVBUF cut to the stock cap; SO_RCVBUFFORCE as the kernel answers it
  StockCapWithoutForce,  // the same, and SO_RCVBUFFORCE refused as for an unprivileged process
};

// Applies to sockets whose buffer is set from now on.
void SetReceiveBufferRule(ReceiveBufferRule rule);

// The rule for the sockets opened while it lives (this machine's own after).
class ScopedReceiveBufferRule {
 public:
  explicit ScopedReceiveBufferRule(ReceiveBufferRule rule) { SetReceiveBufferRule(rule); }
  ~ScopedReceiveBufferRule() { SetReceiveBufferRule(ReceiveBufferRule::Unchanged); }
  ScopedReceiveBufferRule(const ScopedReceiveBufferRule&) = delete;
  ScopedReceiveBufferRule& operator=(const ScopedReceiveBufferRule&) = delete;
};

// The receive buffer sizes (as getsockopt reports them) of this process's
// UDP sockets bound to local_ip (network order) and port.
std::vector<int> ReceiveBuffersOf(uint32_t local_ip, uint16_t port);

}  // namespace discsim
