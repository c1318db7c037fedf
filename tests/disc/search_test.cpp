// Searches end to end: the plug-in on the host side of the test network,
// simulated devices on the device side.
#include <arpa/inet.h>

#include <atomic>
#include <map>
#include <ostream>
#include <memory>
#include <thread>

#include "device_side.h"
#include "netns_fixture.h"
#include "stock_receive_buffer.h"
#include "test_data.h"

namespace {

using namespace std::chrono_literals;
using disctest::Clock;
using disctest::Collector;
using discsim::ReceiveBufferRule;
using discsim::ScopedReceiveBufferRule;
using discsim::ReplyBy;

constexpr auto kWindow = 5s;
const uint8_t kNoId[8] = {};

std::vector<discsim::SimDevice> Devices(unsigned n) {
  std::vector<discsim::SimDevice> d;
  for (unsigned i = 0; i < n; ++i) d.push_back(discsim::NumberedDevice(i));
  return d;
}

std::string AddressText(uint32_t ip) {
  char t[INET_ADDRSTRLEN];
  in_addr a{};
  a.s_addr = ip;
  inet_ntop(AF_INET, &a, t, sizeof t);
  return t;
}

struct SearchCase {
  unsigned devices;
  ReplyBy by;
  // A host whose callback spends 200 us on every report, on a stock kernel's
  // receive buffer (the process not allowed past its cap), with replies at
  // half the usual pace (the buffer then holds some 20 ms of them): still far
  // more replies arrive while records are built and the host's callback runs
  // than that buffer holds.
  bool slow_host_on_stock_cap = false;
};

std::string CaseName(const SearchCase& c) {
  return std::to_string(c.devices) + (c.by == ReplyBy::Unicast ? "_unicast" : "_broadcast") +
         (c.slow_host_on_stock_cap ? "_slow_host_stock_cap" : "");
}

void PrintTo(const SearchCase& c, std::ostream* os) { *os << CaseName(c); }

class Search : public disctest::NetnsTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(Search, EveryDeviceIsReportedWithinTheWindowAndNothingAfter) {
  const SearchCase c = GetParam();
  discsim::DeviceSide devices(Devices(c.devices), c.by, c.slow_host_on_stock_cap ? 25 : 50);
  ASSERT_TRUE(devices.ok());
  Collector& found = disctest::NewCollector();
  if (c.slow_host_on_stock_cap) {
    found.react = [](const DiscDeviceInfo&) {
      const Clock::time_point until = Clock::now() + 200us;
      while (Clock::now() < until) {
      }
    };
  }
  const Clock::time_point start = Clock::now();
  if (c.slow_host_on_stock_cap) {
    // A server of its own, with the buffer a stock kernel grants.
    ScopedReceiveBufferRule stock(ReceiveBufferRule::StockCapWithoutForce);
    plugin->DIdentityResponseService(nullptr, &host, 1, 0);
    plugin->DFind(0, 0, &Collector::Callback, &found, 0, &host, 1);
    EXPECT_EQ(discsim::ReceiveBuffersOf(host, 49444), std::vector<int>{2 * discsim::kStockReceiveBufferMax});
  } else {
    plugin->DFind(0, 0, &Collector::Callback, &found, 0, &host, 1);
  }

  ASSERT_TRUE(found.WaitForDistinct(c.devices, start + kWindow)) << found.Distinct() << " of " << c.devices;
  // Both requests were answered and every reply was reported.
  EXPECT_TRUE(found.WaitForCount(2 * c.devices, start + kWindow)) << found.Count();
  EXPECT_EQ(devices.requests_answered(), 2u);
  for (const disctest::Report& r : found.Reports()) {
    const unsigned i = static_cast<unsigned>(std::stoul(r.name.substr(5)));
    ASSERT_LT(i, c.devices) << r.name;
    const discsim::SimDevice d = discsim::NumberedDevice(i);
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:5a:00:%02x:%02x:01", d.mac[3], d.mac[4]);
    EXPECT_EQ(r.mac, mac);
    EXPECT_EQ(r.address, AddressText(d.ip) + "/16");
    EXPECT_EQ(r.model_name, i % 2 == 0 ? "ZD-1000 Dome Pro" : "Storage S-01");
    EXPECT_EQ(r.class_index, i % 2 == 0 ? 6u : 3u);
    EXPECT_EQ(r.local_ip, host);
    EXPECT_EQ(r.count, 1);
    EXPECT_LT(r.at, start + kWindow);
  }

  // Once the window has passed, replies are no longer reported.
  std::this_thread::sleep_until(start + kWindow + 300ms);
  const std::size_t before = found.Count();
  devices.SendReplies(c.by == ReplyBy::Unicast ? host : htonl(INADDR_BROADCAST), kNoId);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(found.Count(), before);
}

INSTANTIATE_TEST_SUITE_P(Devices, Search,
                         ::testing::Values(SearchCase{1, ReplyBy::Unicast}, SearchCase{50, ReplyBy::Broadcast},
                                           SearchCase{500, ReplyBy::Unicast}, SearchCase{500, ReplyBy::Broadcast},
                                           SearchCase{500, ReplyBy::Unicast, true},
                                           SearchCase{500, ReplyBy::Broadcast, true}),
                         [](const ::testing::TestParamInfo<SearchCase>& info) { return CaseName(info.param); });

using SearchServer = disctest::NetnsTest;

TEST_F(SearchServer, SecondSearchReplacesTheFirst) {
  discsim::DeviceSide devices(Devices(3), ReplyBy::Unicast);
  ASSERT_TRUE(devices.ok());
  Collector& first = disctest::NewCollector();
  Collector& second = disctest::NewCollector();
  plugin->DFind(0, 0, &Collector::Callback, &first, 0, &host, 1);
  ASSERT_TRUE(first.WaitForCount(6, Clock::now() + kWindow));
  // Let the first search's server settle in its window before it is replaced.
  std::this_thread::sleep_for(500ms);
  const Clock::time_point start = Clock::now();
  plugin->DFind(0, 0, &Collector::Callback, &second, 0, &host, 1);
  ASSERT_TRUE(second.WaitForCount(6, start + kWindow));

  // Inside what would have been the first window: only the second call hears.
  devices.SendReplies(htonl(INADDR_BROADCAST), kNoId);
  ASSERT_TRUE(second.WaitForCount(9, start + kWindow));
  // After the first window, before the end of the second.
  std::this_thread::sleep_until(start + 4500ms);
  devices.SendReplies(host, kNoId);
  ASSERT_TRUE(second.WaitForCount(12, start + kWindow));
  EXPECT_EQ(first.Count(), 6u);
  // After the second window.
  std::this_thread::sleep_until(start + kWindow + 300ms);
  devices.SendReplies(host, kNoId);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(second.Count(), 12u);
  EXPECT_EQ(first.Count(), 6u);
}

TEST_F(SearchServer, SearchFromInsideTheCallback) {
  discsim::DeviceSide devices(Devices(3), ReplyBy::Unicast);
  ASSERT_TRUE(devices.ok());
  Collector& first = disctest::NewCollector();
  Collector& second = disctest::NewCollector();
  // The callback may still run after the test: it holds only what outlives it.
  auto searched = std::make_shared<std::atomic<bool>>(false);
  disctest::DiscPlugin* p = plugin;
  const uint32_t local = host;
  Collector* next = &second;
  first.react = [searched, p, local, next](const DiscDeviceInfo&) {
    if (!searched->exchange(true)) p->DFind(0, 0, &Collector::Callback, next, 0, &local, 1);
  };
  plugin->DFind(0, 0, &Collector::Callback, &first, 0, &host, 1);
  ASSERT_TRUE(second.WaitForDistinct(3, Clock::now() + kWindow));
  EXPECT_TRUE(*searched);
  // The second server may hear replies to the first one's requests before
  // its own requests reach the devices: wait for all four requests.
  EXPECT_TRUE(devices.WaitFor(
      [](const std::vector<discsim::Datagram>& d) { return d.size() >= 4; }, 3000ms))
      << devices.Captured().size() << " requests";
}

TEST_F(SearchServer, BrokenDatagramsDoNotEndReceiving) {
  discsim::DeviceSide devices;  // no simulated device answers
  ASSERT_TRUE(devices.ok());
  Collector& found = disctest::NewCollector();
  const Clock::time_point start = Clock::now();
  plugin->DFind(0, 0, &Collector::Callback, &found, 0, &host, 1);
  const std::vector<uint8_t> good = discsim::DeviceReply(discsim::NumberedDevice(7), kNoId);
  std::vector<uint8_t> oversized = good;
  oversized.resize(2000, 0);  // a valid start, but more than the receive buffer
  std::vector<uint8_t> foreign = good;
  foreign[0] = 'X';
  std::vector<uint8_t> config = good;
  config[4] = 2;
  std::vector<uint8_t> noItems(good.begin(), good.begin() + 28);
  noItems[24] = 0;
  const std::vector<std::vector<uint8_t>> broken = {
      oversized, std::vector<uint8_t>(good.begin(), good.begin() + 27), foreign, config, noItems, {}};
  for (uint32_t to : {host, htonl(INADDR_BROADCAST)}) {
    for (const auto& d : broken) ASSERT_TRUE(devices.Send(d, to) || d.empty());
  }
  ASSERT_TRUE(devices.Send(good, host));
  ASSERT_TRUE(devices.Send(good, htonl(INADDR_BROADCAST)));
  ASSERT_TRUE(found.WaitForCount(2, start + kWindow));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(found.Count(), 2u);
  EXPECT_EQ(found.Reports()[0].name, "ZDEV-7");
}

TEST_F(SearchServer, OneServerPerLocalAddress) {
  discsim::DeviceSide devices(Devices(2), ReplyBy::Unicast);
  ASSERT_TRUE(devices.ok());
  Collector& found = disctest::NewCollector();
  const uint32_t addresses[] = {host, discsim::Ip(discsim::kHostIp2), discsim::Ip(discsim::kHostIp3)};
  plugin->DFind(0, 0, &Collector::Callback, &found, 0, addresses, 3);
  // Two requests from each address, each answered to its sender and
  // reported with the address it arrived on.
  ASSERT_TRUE(found.WaitForCount(12, Clock::now() + kWindow)) << found.Count();
  std::map<uint32_t, int> perAddress;
  for (const disctest::Report& r : found.Reports()) ++perAddress[r.local_ip];
  EXPECT_EQ(perAddress, (std::map<uint32_t, int>{{addresses[0], 4}, {addresses[1], 4}, {addresses[2], 4}}));
  std::map<uint32_t, int> requestsFrom;
  for (const discsim::Datagram& d : devices.Captured()) ++requestsFrom[d.from_ip];
  EXPECT_EQ(requestsFrom, (std::map<uint32_t, int>{{addresses[0], 2}, {addresses[1], 2}, {addresses[2], 2}}));
}

TEST_F(SearchServer, AsksPastTheKernelsCapWhereTheProcessMay) {
  struct Case {
    ReceiveBufferRule rule;
    int granted;  // as getsockopt reports it: twice the bytes asked for
  };
  const Case cases[] = {
      {ReceiveBufferRule::StockCap, 2 * 4 * 1024 * 1024},
      {ReceiveBufferRule::StockCapWithoutForce, 2 * discsim::kStockReceiveBufferMax},
  };
  // A responder server opens the same sockets and sends nothing by itself.
  const DiscDeviceInfo id = disctest::IdentityWithAddress("00:11:22:33:44:55", "10.77.0.1/24", "10.77.0.254", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.rule));
    {
      ScopedReceiveBufferRule rule(c.rule);
      plugin->DIdentityResponseService(nullptr, &host, 1, 0);
      ASSERT_EQ(plugin->DIdentityResponseService(&id, &host, 1, 1), 0);
    }
    EXPECT_EQ(discsim::ReceiveBuffersOf(host, 49444), std::vector<int>{c.granted});
    plugin->DIdentityResponseService(nullptr, &host, 1, 0);
  }
}

TEST_F(SearchServer, AnAddressNotConfiguredIsLeftOut) {
  discsim::DeviceSide devices(Devices(1), ReplyBy::Broadcast);
  ASSERT_TRUE(devices.ok());
  Collector& found = disctest::NewCollector();
  const uint32_t addresses[] = {absent, host};
  plugin->DFind(0, 0, &Collector::Callback, &found, 0, addresses, 2);
  ASSERT_TRUE(found.WaitForCount(2, Clock::now() + kWindow));
  for (const disctest::Report& r : found.Reports()) EXPECT_EQ(r.local_ip, host);
  EXPECT_EQ(devices.requests_answered(), 2u);
}

}  // namespace
