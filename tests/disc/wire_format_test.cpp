// The datagrams the plug-in sends, byte for byte, and the MAC texts they
// carry.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "datagram_reader.h"
#include "datagram_writer.h"
#include "test_data.h"
#include "mac_text.h"
#include "net_cfg_message.h"

using disctest::Hex;
using disctest::Ip;
using disctest::ToHex;

namespace {

// The 28 header bytes with type 2, a zero source and the target MAC in eight bytes. The count at
// offset 24 is zero here and is filled in for each case.
const char kHeaderType2[] = "'PMAZ' 02000000 z8 00 11 22 33 44 55 00 00 00000000 ";

TEST(WireFormat, DiscoveryRequestIsMagicAndZeros) {
  EXPECT_EQ(ToHex(zamp::BuildDiscoveryRequest()), ToHex(Hex("'PMAZ' z24")));
}

TEST(WireFormat, BlinkMessageCarriesTheMacAsTarget) {
  const zamp::MacBytes mac = zamp::ReadMacText("00:11:22:33:44:55");
  // The MAC takes six of the eight bytes at offset 16, and the other two are zero. The count is
  // one, for an item of type 5 without content, so the message has 32 bytes.
  EXPECT_EQ(ToHex(zamp::BuildBlinkMessage(mac.data())),
            ToHex(Hex("'PMAZ' 00000000 z8 00 11 22 33 44 55 00 00 01000000 05 00 00 00")));
}

struct MacCase {
  const char* text;
  const char* bytes;
  bool hostForm;
};

TEST(WireFormat, MacTextsAreReadAsTheHostWritesThem) {
  // Reading takes at most two digits to a group and stops where no colon follows, leaving the
  // other bytes zero: AB1122334455 gives AB and then zeros. Single digits and blanks before a
  // digit are read too, but IsMacText() does not accept such a text.
  const MacCase cases[] = {
      {"00:11:22:33:44:55", "00 11 22 33 44 55 00 00", true},
      {"aa:BB:cc:DD:ee:FF:01:02", "AA BB CC DD EE FF 01 02", true},
      {"001122334455", "00 00 00 00 00 00 00 00", false},
      {"AB1122334455", "AB 00 00 00 00 00 00 00", false},
      {" 1: 2:3:4:5:6:7:08", "01 02 03 04 05 06 07 08", false},
      {"00:11:zz:33:44:55", "00 11 00 00 00 00 00 00", false},
      {"00-11-22-33-44-55", "00 00 00 00 00 00 00 00", false},
      {"", "00 00 00 00 00 00 00 00", false},
  };
  for (const MacCase& c : cases) {
    const zamp::MacBytes mac = zamp::ReadMacText(c.text);
    EXPECT_EQ(ToHex(std::vector<uint8_t>(mac.begin(), mac.end())), c.bytes) << c.text;
    EXPECT_EQ(zamp::IsMacText(c.text), c.hostForm) << c.text;
  }
  EXPECT_FALSE(zamp::IsMacText(nullptr));
  // The arrays differ in the last byte alone. With the last two bytes zero the text has six
  // groups; the 7 brings out all eight, the zero before it included.
  const uint8_t six[8] = {0, 0x1A, 0x2b, 3, 4, 5, 0, 0};
  const uint8_t eight[8] = {0, 0x1A, 0x2b, 3, 4, 5, 0, 7};
  EXPECT_EQ(zamp::FormatMac(six), "00:1a:2b:03:04:05");
  EXPECT_EQ(zamp::FormatMac(eight), "00:1a:2b:03:04:05:00:07");
}


struct NetCfgCase {
  const char* what;
  const char* user;
  const char* password;
  DiscNetCfg settings;
  const char* items;  // after the header
};

DiscNetCfg Settings(uint8_t set_address, uint8_t use_dhcp, uint8_t set_name, const char* name, uint8_t dns_a,
                    uint8_t dns_b, uint32_t dns1, uint32_t dns2) {
  DiscNetCfg s;
  // Clearing the record gives the name its closing zero: strncpy() below adds none when the text
  // fills all the bytes it may write.
  std::memset(&s, 0, sizeof s);
  s.set_address = set_address;
  s.use_dhcp = use_dhcp;
  // The address fields are filled in whatever the flags say, so the cases also show where they
  // must not appear: without set_address, and under DHCP, where zeros stand in their place.
  s.ip = Ip("10.77.0.50");
  s.mask = Ip("255.255.255.0");
  s.gateway = Ip("10.77.0.1");
  s.set_name = set_name;
  std::strncpy(s.device_name, name, sizeof s.device_name - 1);
  s.set_dns_a = dns_a;
  s.set_dns_b = dns_b;
  s.dns1 = dns1;
  s.dns2 = dns2;
  return s;
}

// Type 4, length 20: nine bytes for the user and eleven for the password, padded with zeros. Both
// are cut to eight characters, so at least one zero follows each.
const char kLogin[] = "04 00 14 00 'admin' 00 00 00 00 's3cret' 00 00 00 00 00 ";

TEST(WireFormat, NetworkConfigurationMessages) {
  // The shortest name that needs two items. The first item holds at most 15 characters and a zero;
  // the second repeats the name from its start, here 16 characters and four zeros in 20 bytes.
  const std::string name16 = "ABCDEFGHIJKLMNOP";
  const std::string name70(70, 'n');
  // A zero DNS address next to a set one is left out, but when both are zero both are sent. Either
  // flag is enough: set_dns_b alone sends dns1.
  const NetCfgCase cases[] = {
      {"no flag: header and login only", "admin", "s3cret", Settings(0, 0, 0, "", 0, 0, 0, 0), kLogin},
      {"user and password cut to 8", "administrator", "password1234", Settings(0, 0, 0, "", 0, 0, 0, 0),
       "04 00 14 00 'administ' 00 'password' 00 00 00"},
      {"address with DHCP", "admin", "s3cret", Settings(1, 1, 0, "", 0, 0, 0, 0),
       "04 00 14 00 'admin' 00 00 00 00 's3cret' 00 00 00 00 00 "
       "02 00 14 00 00 1a 2b 3c 4d 5e 00 00 z12 02 10 04 00 01 00 00 00"},
      {"fixed address", "admin", "s3cret", Settings(1, 0, 0, "", 0, 0, 0, 0),
       "04 00 14 00 'admin' 00 00 00 00 's3cret' 00 00 00 00 00 "
       "02 00 14 00 00 1a 2b 3c 4d 5e 00 00 0a 4d 00 32 ff ff ff 00 0a 4d 00 01"},
      {"name of 4", "admin", "s3cret", Settings(0, 0, 1, "Cam1", 0, 0, 0, 0),
       "04 00 14 00 'admin' 00 00 00 00 's3cret' 00 00 00 00 00 01 00 08 00 'Cam1' z4"},
      {"empty name", "admin", "s3cret", Settings(0, 0, 1, "", 0, 0, 0, 0),
       "04 00 14 00 'admin' 00 00 00 00 's3cret' 00 00 00 00 00 01 00 04 00 z4"},
      {"name of 15", "admin", "s3cret", Settings(0, 0, 1, "ABCDEFGHIJKLMNO", 0, 0, 0, 0),
       "04 00 14 00 'admin' 00 00 00 00 's3cret' 00 00 00 00 00 01 00 10 00 'ABCDEFGHIJKLMNO' 00"},
      {"name of 16: two items", "admin", "s3cret", Settings(0, 0, 1, name16.c_str(), 0, 0, 0, 0),
       "04 00 14 00 'admin' 00 00 00 00 's3cret' 00 00 00 00 00 01 00 10 00 'ABCDEFGHIJKLMNO' 00 "
       "01 00 14 00 'ABCDEFGHIJKLMNOP' z4"},
      {"control bytes leave the name", "admin", "s3cret", Settings(0, 0, 1, "C\ta\x80m", 0, 0, 0, 0),
       "04 00 14 00 'admin' 00 00 00 00 's3cret' 00 00 00 00 00 01 00 04 00 'Cam' 00"},
      {"one DNS of set_dns_b alone", "admin", "s3cret", Settings(0, 0, 0, "", 0, 1, Ip("8.8.8.8"), 0),
       "04 00 14 00 'admin' 00 00 00 00 's3cret' 00 00 00 00 00 06 00 04 00 08 08 08 08"},
      {"two DNS, first first", "admin", "s3cret", Settings(0, 0, 0, "", 1, 0, Ip("8.8.8.8"), Ip("1.1.1.1")),
       "04 00 14 00 'admin' 00 00 00 00 's3cret' 00 00 00 00 00 06 00 04 00 08 08 08 08 06 00 04 00 01 01 01 01"},
      {"second DNS alone", "admin", "s3cret", Settings(0, 0, 0, "", 1, 0, 0, Ip("1.1.1.1")),
       "04 00 14 00 'admin' 00 00 00 00 's3cret' 00 00 00 00 00 06 00 04 00 01 01 01 01"},
      {"two zero DNS", "admin", "s3cret", Settings(0, 0, 0, "", 1, 1, 0, 0),
       "04 00 14 00 'admin' 00 00 00 00 's3cret' 00 00 00 00 00 06 00 04 00 z4 06 00 04 00 z4"},
  };
  const zamp::MacBytes target = zamp::ReadMacText("00:11:22:33:44:55");
  // Unlike the target, so that a mix-up shows: target belongs in the header, address in the
  // address item.
  const zamp::MacBytes address = zamp::ReadMacText("00:1a:2b:3c:4d:5e");
  for (const NetCfgCase& c : cases) {
    uint8_t buffer[zamp::kNetCfgBufferSize] = {};
    const std::size_t n = zamp::BuildNetCfgMessage(buffer, c.user, c.password, target.data(), address.data(), c.settings);
    std::vector<uint8_t> expected = Hex(kHeaderType2);
    const std::vector<uint8_t> items = Hex(c.items);
    expected.insert(expected.end(), items.begin(), items.end());
    // The count word follows the number of items actually written.
    zamp::DatagramHeader h;
    ASSERT_TRUE(zamp::ReadHeader(buffer, n, &h)) << c.what;
    uint32_t items_seen = 0;
    zamp::ForEachTlv(buffer, n, h.count, [&](const zamp::TlvItem&) { ++items_seen; });
    EXPECT_EQ(items_seen, h.count) << c.what;
    // The cases do not spell out the count, so it is taken from the message. One byte is enough,
    // as none of them has more than three items.
    expected[24] = static_cast<uint8_t>(h.count);
    EXPECT_EQ(ToHex(std::vector<uint8_t>(buffer, buffer + n)), ToHex(expected)) << c.what;
  }
}

TEST(WireFormat, NetworkConfigurationLengths) {
  const std::string name70(70, 'n');
  const zamp::MacBytes mac = zamp::ReadMacText("00:11:22:33:44:55");
  struct {
    DiscNetCfg settings;
    std::size_t length;
  } cases[] = {
      {Settings(0, 0, 0, "", 0, 0, 0, 0), 52},
      {Settings(1, 1, 0, "", 0, 0, 0, 0), 84},
      {Settings(1, 0, 0, "", 0, 0, 0, 0), 76},
      // Everything at its longest: 28 + 24 + 24 + 8 + 20 + 68 + 8 + 8.
      {Settings(1, 1, 1, name70.c_str(), 1, 1, Ip("8.8.8.8"), Ip("8.8.4.4")), 188},
  };
  for (const auto& c : cases) {
    uint8_t buffer[zamp::kNetCfgBufferSize] = {};
    EXPECT_EQ(zamp::BuildNetCfgMessage(buffer, "admin", "pw", mac.data(), mac.data(), c.settings), c.length);
  }
  uint8_t buffer[zamp::kNetCfgBufferSize] = {};
  // With the name flag alone set, the second name item ends the message: 4 bytes of type and
  // length and 64 of content make the last 68.
  const std::size_t n = zamp::BuildNetCfgMessage(buffer, "a", "b", mac.data(), mac.data(),
                                                  Settings(0, 0, 1, name70.c_str(), 0, 0, 0, 0));
  // The second name item: length 64 holding 63 characters and one zero.
  const std::vector<uint8_t> tail(buffer + n - 68, buffer + n);
  EXPECT_EQ(ToHex(tail), ToHex(Hex("01 00 40 00 '" + std::string(63, 'n') + "' 00")));
}

TEST(WireFormat, HeaderReaderRejectsShortAndForeignDatagrams) {
  // A bare header that claims three items: ReadHeader() accepts it although none follow, and reads
  // type and count low byte first.
  std::vector<uint8_t> d = Hex("'PMAZ' 01000000 z8 z8 03000000");
  zamp::DatagramHeader h;
  EXPECT_TRUE(zamp::ReadHeader(d.data(), d.size(), &h));
  EXPECT_EQ(h.type, 1u);
  EXPECT_EQ(h.count, 3u);
  EXPECT_FALSE(zamp::ReadHeader(d.data(), 27, &h));
  d[3] = 'X';
  EXPECT_FALSE(zamp::ReadHeader(d.data(), d.size(), &h));
}

}  // namespace
