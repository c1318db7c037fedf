// Blink and network-configuration messages as the device side captures them.
#include <arpa/inet.h>

#include <cstring>

#include "device_side.h"
#include "test_data.h"
#include "netns_fixture.h"

namespace {

using namespace std::chrono_literals;
using disctest::Hex;
using disctest::Ip;
using disctest::ToHex;

// Sends blink and configuration messages through the plug-in and examines the datagrams that a
// listening device side captured. Calls under test come first, then a wait, and WithTarget picks
// the captures that carry the MAC in question. Where a test must show that something was not sent,
// Marker goes last, so that the captures are complete before they are counted.
const char kMac[] = "00:11:22:33:44:55";
const char kMarkerMac[] = "0a:0a:0a:0a:0a:0a";

// The target id lies at bytes 16 to 23. Only its first six bytes are compared, so a target with
// eight MAC bytes is found by its first six as well. The size check also lets callers read bytes
// 22 and 23 of a result.
std::vector<discsim::Datagram> WithTarget(const std::vector<discsim::Datagram>& all, const uint8_t* mac6) {
  std::vector<discsim::Datagram> out;
  for (const discsim::Datagram& d : all) {
    if (d.bytes.size() >= 24 && std::memcmp(d.bytes.data() + 16, mac6, 6) == 0) out.push_back(d);
  }
  return out;
}

const uint8_t kMacBytes[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kMarkerBytes[6] = {0x0a, 0x0a, 0x0a, 0x0a, 0x0a, 0x0a};

class OneShot : public disctest::NetnsTest {
 protected:
  // Sends a blink to the marker MAC and waits for it: everything sent before
  // it over the one link has arrived by then.
  void Marker() {
    ASSERT_EQ(plugin->DSendBlink(kMarkerMac, &host, 1), 0);
    // A failed assertion in this helper leaves the helper only; the calling test is marked as
    // failed but runs on.
    ASSERT_TRUE(devices.WaitFor(
        [](const std::vector<discsim::Datagram>& all) { return !WithTarget(all, kMarkerBytes).empty(); }, 3000ms));
  }
  discsim::DeviceSide devices;
};


TEST_F(OneShot, BlinkGoesOutOnceFromEveryAddress) {
  ASSERT_TRUE(devices.ok());
  // The same address twice must give two datagrams: the list is worked through as given, without
  // removing duplicates.
  const uint32_t twice[] = {host, host};
  ASSERT_EQ(plugin->DSendBlink(kMac, twice, 2), 0);
  ASSERT_TRUE(devices.WaitFor(
      [](const std::vector<discsim::Datagram>& all) { return WithTarget(all, kMacBytes).size() >= 2; }, 3000ms));
  const std::string golden = ToHex(Hex("'PMAZ' 00000000 z8 00 11 22 33 44 55 00 00 01000000 05 00 00 00"));
  for (const discsim::Datagram& d : WithTarget(devices.Captured(), kMacBytes)) {
    EXPECT_EQ(ToHex(d.bytes), golden);
    EXPECT_EQ(d.from_ip, host);
  }
  // Eight bytes of MAC fill the whole target id.
  ASSERT_EQ(plugin->DSendBlink("00:11:22:33:44:55:66:77", &host, 1), 0);
  Marker();
  // The two earlier blinks carry 00 00 in these places, so only the third call can set this.
  bool eight = false;
  for (const discsim::Datagram& d : WithTarget(devices.Captured(), kMacBytes)) {
    eight |= d.bytes[22] == 0x66 && d.bytes[23] == 0x77;
  }
  EXPECT_TRUE(eight);
}

TEST_F(OneShot, AnAddressNotConfiguredEndsTheCall) {
  ASSERT_TRUE(devices.ok());
  // The absent address stands in the middle: the first host is served, the call then returns 7,
  // and the third entry must produce nothing.
  const uint32_t three[] = {host, absent, host};
  EXPECT_EQ(plugin->DSendBlink(kMac, three, 3), 7);
  DiscNetCfg cfg;
  std::memset(&cfg, 0, sizeof cfg);
  EXPECT_EQ(plugin->DUpdateNetCfg("admin", "pw", 0, kMac, kMac, cfg, three, 3), 7);
  Marker();
  // One blink and one configuration message from the first address only.
  EXPECT_EQ(WithTarget(devices.Captured(), kMacBytes).size(), 2u);
}

TEST_F(OneShot, NetworkConfigurationMessage) {
  ASSERT_TRUE(devices.ok());
  DiscNetCfg cfg;
  // Zeroed flags keep a group out of the message, so the items below come from the three groups
  // switched on here.
  std::memset(&cfg, 0, sizeof cfg);
  cfg.set_address = 1;
  cfg.ip = Ip("10.77.0.50");
  cfg.mask = Ip("255.255.255.0");
  cfg.gateway = Ip("10.77.0.1");
  cfg.set_name = 1;
  std::strcpy(cfg.device_name, "Lobby-Cam");
  cfg.set_dns_a = 1;
  cfg.dns1 = Ip("8.8.8.8");
  cfg.dns2 = Ip("8.8.4.4");
  // The first MAC becomes the target id in the head, the second goes into the address item. Login,
  // address, name and two DNS items make the count 5. In the 20 login bytes the password starts at
  // offset 9, and the nine letters of the name are padded to 12.
  ASSERT_EQ(plugin->DUpdateNetCfg("admin", "s3cret", 0, kMac, "00:1a:2b:3c:4d:5e", cfg, &host, 1), 0);
  Marker();
  const std::vector<discsim::Datagram> got = WithTarget(devices.Captured(), kMacBytes);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(ToHex(got[0].bytes), ToHex(Hex("'PMAZ' 02000000 z8 00 11 22 33 44 55 00 00 05000000 "
                                           "04 00 14 00 'admin' 00 00 00 00 's3cret' 00 00 00 00 00 "
                                           "02 00 14 00 00 1a 2b 3c 4d 5e 00 00 0a 4d 00 32 ff ff ff 00 0a 4d 00 01 "
                                           "01 00 0c 00 'Lobby-Cam' 00 00 00 "
                                           "06 00 04 00 08 08 08 08 06 00 04 00 08 08 04 04")));
}

TEST_F(OneShot, MacTextsOfAnotherFormSendNoCredentials) {
  ASSERT_TRUE(devices.ok());
  DiscNetCfg cfg;
  std::memset(&cfg, 0, sizeof cfg);
  cfg.set_address = 1;
  for (const char* bad : {"00-11-22-33-44-55", "001122334455", "", "00:11:22:33:44:5", "00:11:22:33:44:55:"}) {
    EXPECT_EQ(plugin->DUpdateNetCfg("admin", "pw", 0, bad, kMac, cfg, &host, 1), 1) << bad;
    EXPECT_EQ(plugin->DUpdateNetCfg("admin", "pw", 0, kMac, bad, cfg, &host, 1), 1) << bad;
  }
  EXPECT_EQ(plugin->DUpdateNetCfg("admin", "pw", 0, nullptr, nullptr, cfg, &host, 1), 1);
  Marker();
  // All captures are searched, not just those for kMac, since a misread MAC would give another
  // target. Byte 4 is the low byte of the message kind, 2 for a configuration.
  for (const discsim::Datagram& d : devices.Captured()) EXPECT_NE(d.bytes[4], 2) << ToHex(d.bytes);
}

}  // namespace
