// A crowd of devices answering one search at once, through the loaded
// plug-in, with the kernel's receive buffers as this machine grants them and
// as a stock kernel caps them (net.core.rmem_max 212,992 bytes, the process
// not allowed to ask past it).  Run inside the test namespaces:
//   tools/discsim/netns_run build/native/tests/disc/disc_burst_bench
// (NC_BURST_ITERATIONS=n for n searches per case instead of 5).
// Each iteration is one search of 1000 devices, each answering both requests;
// the time is until every reply was reported (or the 5-second window ended).
// Cases: paced replies (bursts of 50 a millisecond apart) or the whole crowd
// back to back, and a host callback that spends 30 us on each report; the
// stock cap for a process that may not force a larger buffer, and for one
// that may.  Counters give the worst iteration's devices and replies, the
// datagrams the kernel dropped for want of buffer room (per iteration) and the
// receive buffer of the server's socket bound to the host address.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "device_side.h"
#include "disc_plugin.h"
#include "host_collector.h"
#include "stock_receive_buffer.h"
#include "test_namespace.h"

namespace {

using namespace std::chrono_literals;
using disctest::Clock;

constexpr unsigned kDevices = 1000;
constexpr auto kWindow = 5s;

// The host namespace's count of UDP datagrams dropped for a full receive buffer.
long ReceiveBufferErrors() {
  std::ifstream snmp("/proc/net/snmp");
  std::string names, values;
  while (std::getline(snmp, names) && std::getline(snmp, values)) {
    if (names.rfind("Udp:", 0) != 0) continue;
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value) {
      if (name == "RcvbufErrors") return std::stol(value);
    }
  }
  return -1;
}

struct BurstCase {
  discsim::ReceiveBufferRule rule;
  discsim::ReplyBy by;
  unsigned burst;             // replies back to back between 1 ms pauses; 0: the whole crowd at once
  Clock::duration host_work;  // what the host's callback spends on each report
};

void Burst(benchmark::State& state, BurstCase c) {
  std::string why;
  if (!discsim::InsideTestNamespaces(&why)) {
    state.SkipWithError(("refusing to send anything: " + why).c_str());
    return;
  }
  disctest::DiscPlugin& plugin = disctest::RegisteredPlugin();
  const uint32_t host = discsim::Ip(discsim::kHostIp);
  std::vector<discsim::SimDevice> crowd;
  for (unsigned i = 0; i < kDevices; ++i) crowd.push_back(discsim::NumberedDevice(i));
  std::size_t fewestDevices = kDevices, fewestReplies = 2 * kDevices;
  long drops = 0;
  int buffer = 0;
  for (auto _ : state) {
    discsim::DeviceSide devices(crowd, c.by, c.burst);
    if (!devices.ok()) {
      state.SkipWithError("no device side");
      break;
    }
    disctest::Collector& found = disctest::NewCollector();
    if (c.host_work > Clock::duration::zero()) {
      const Clock::duration work = c.host_work;
      found.react = [work](const DiscDeviceInfo&) {
        const Clock::time_point until = Clock::now() + work;
        while (Clock::now() < until) {
        }
      };
    }
    const long dropsBefore = ReceiveBufferErrors();
    const Clock::time_point start = Clock::now();
    {
      // A server of its own, opened under this case's rule (the devices'
      // socket keeps this machine's buffer).
      discsim::ScopedReceiveBufferRule rule(c.rule);
      plugin.DIdentityResponseService(nullptr, &host, 1, 0);
      plugin.DFind(0, 0, &disctest::Collector::Callback, &found, 0, &host, 1);
    }
    const std::vector<int> sizes = discsim::ReceiveBuffersOf(host, 49444);
    if (!sizes.empty()) buffer = sizes.front();
    found.WaitForCount(2 * kDevices, start + kWindow);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    {
      std::lock_guard<std::mutex> lock(found.mutex);
      fewestDevices = std::min(fewestDevices, found.Distinct());
      fewestReplies = std::min(fewestReplies, found.reports.size());
    }
    drops += ReceiveBufferErrors() - dropsBefore;
  }
  plugin.DIdentityResponseService(nullptr, &host, 1, 0);
  state.counters["devices_min"] = static_cast<double>(fewestDevices);
  state.counters["replies_min"] = static_cast<double>(fewestReplies);
  state.counters["kernel_drops"] = benchmark::Counter(static_cast<double>(drops), benchmark::Counter::kAvgIterations);
  state.counters["rcvbuf"] = buffer;
}

int iterations = 5;

void Register(const char* name, BurstCase c) {
  benchmark::RegisterBenchmark(name, Burst, c)->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
}

const int registered = [] {
  if (const char* n = std::getenv("NC_BURST_ITERATIONS")) iterations = std::max(1, std::atoi(n));
  using discsim::ReceiveBufferRule;
  using discsim::ReplyBy;
  const ReceiveBufferRule mine = ReceiveBufferRule::Unchanged, stock = ReceiveBufferRule::StockCapWithoutForce;
  Register("Burst/this_kernel/unicast/paced", {mine, ReplyBy::Unicast, 50, 0us});
  Register("Burst/stock_cap/unicast/paced", {stock, ReplyBy::Unicast, 50, 0us});
  Register("Burst/stock_cap/unicast/at_once", {stock, ReplyBy::Unicast, 0, 0us});
  Register("Burst/stock_cap/broadcast/at_once", {stock, ReplyBy::Broadcast, 0, 0us});
  Register("Burst/stock_cap/unicast/at_once/host_30us", {stock, ReplyBy::Unicast, 0, 30us});
  Register("Burst/stock_cap_may_force/unicast/at_once", {ReceiveBufferRule::StockCap, ReplyBy::Unicast, 0, 0us});
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
