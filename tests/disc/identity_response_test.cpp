// The identity response built from the host's record, byte for byte, and
// read back by the plug-in's own reply reader.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <functional>
#include <string>

#include "datagram_reader.h"
#include "test_data.h"
#include "identity_response.h"
#include "reply_record.h"

using disctest::Hex;
using disctest::Ip;
using disctest::ToHex;

namespace {

// Pins the bytes of the answer built from a host's record, then feeds one answer to the reply
// reader to see the same values come out. BuildIdentityResponse looks up the local address in the
// record and, if it is there, writes a head, an item count and a run of items made of type, length
// and value. The tests begin with one base record and alter it, so an expected string shows what
// each alteration adds or changes.
const uint8_t kSourceId[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};


// The first interface: 10.0.0.7/24, 00:11:22:33:44:55, gateway 10.0.0.1,
// address mode 1; nothing else set.
DiscDeviceInfo BaseIdentity() {
  return disctest::IdentityWithAddress("00:11:22:33:44:55", "10.0.0.7/24", "10.0.0.1", 1);
}

// The head takes 24 bytes: four of magic, the number 1 low byte first, eight zeros and the eight
// bytes of kSourceId, which have to be kept equal to that array.
const char kHead[] = "'PMAZ' 01000000 z8 a1 a2 a3 a4 a5 a6 a7 a8 ";
// Type 2 carries 0x14 = 20 bytes: the MAC padded to eight, address, mask and gateway. Type 0x1002,
// low byte first as 02 10, carries the four bytes of the address mode.
const char kAddressItems[] =
    "02 00 14 00 00 11 22 33 44 55 00 00 0a 00 00 07 ff ff ff 00 0a 00 00 01 02 10 04 00 01 02 00 00 ";

struct IdentityCase {
  const char* what;
  std::function<void(DiscDeviceInfo&)> change;
  const char* local_ip;
  std::string expected;  // empty: nothing to send
};

// The caller counts the items: the address entry alone makes 2, a model item makes it 3. Two
// digits and three zero bytes spell the count correctly up to 255.
std::string Response(uint32_t count, const std::string& items) {
  char c[16];
  std::snprintf(c, sizeof c, "%02x000000 ", count);
  return kHead + std::string(c) + items;
}

TEST(IdentityResponse, BuiltFromTheIdentity) {
  const std::string addr = kAddressItems;
  // Texts are padded with zeros to a multiple of four and get no terminator: Cam12 takes 8 bytes,
  // Cam1 stays at 4. The sub-model goes out as its low 16 bits, so 0x1001F becomes 1f 00. A triple
  // member left unset goes out as ff ff.
  const IdentityCase cases[] = {
      {"address entry only", [](DiscDeviceInfo&) {}, "10.0.0.7", Response(2, addr)},
      {"another address: nothing", [](DiscDeviceInfo&) {}, "10.0.0.8", ""},
      {"address compared as text",
       [](DiscDeviceInfo& id) { std::strcpy(id.interfaces[0].addresses[0].address, "10.0.0.07/24"); }, "10.0.0.7", ""},
      {"no interface counted", [](DiscDeviceInfo& id) { id.interface_count = 0; }, "10.0.0.7", ""},
      {"model", [](DiscDeviceInfo& id) { id.modelno = 0x101; id.sub_modelno = 0x1001F; }, "10.0.0.7",
       Response(3, addr + "03 00 04 00 01 01 1f 00")},
      {"model needs both numbers", [](DiscDeviceInfo& id) { id.modelno = 1; }, "10.0.0.7", Response(2, addr)},
      {"name of 20 cut to 16", [](DiscDeviceInfo& id) { std::strcpy(id.device_name, "ABCDEFGHIJKLMNOPQRST"); },
       "10.0.0.7", Response(3, addr + "01 00 10 00 'ABCDEFGHIJKLMNOP'")},
      {"name of 4 without a zero", [](DiscDeviceInfo& id) { std::strcpy(id.device_name, "Cam1"); }, "10.0.0.7",
       Response(3, addr + "01 00 04 00 'Cam1'")},
      {"name of 5 padded", [](DiscDeviceInfo& id) { std::strcpy(id.device_name, "Cam12"); }, "10.0.0.7",
       Response(3, addr + "01 00 08 00 'Cam12' 00 00 00")},
      {"two DNS", [](DiscDeviceInfo& id) { std::strcpy(id.dns[0], "8.8.8.8"); std::strcpy(id.dns[1], "8.8.4.4"); },
       "10.0.0.7", Response(4, addr + "06 00 04 00 08 08 08 08 06 00 04 00 08 08 04 04")},
      {"DNS of three parts are not sent",
       [](DiscDeviceInfo& id) { std::strcpy(id.dns[0], "1.2.3"); std::strcpy(id.dns[1], "1.2.3"); }, "10.0.0.7",
       Response(2, addr)},
      {"first DNS takes its first four parts, second needs exactly four",
       [](DiscDeviceInfo& id) { std::strcpy(id.dns[0], "1.2.3.4.5"); std::strcpy(id.dns[1], "1.2.3.4.5"); },
       "10.0.0.7", Response(3, addr + "06 00 04 00 01 02 03 04")},
      {"DNS that is no address gives 0", [](DiscDeviceInfo& id) { std::strcpy(id.dns[0], "a.b.c.d"); }, "10.0.0.7",
       Response(3, addr + "06 00 04 00 00 00 00 00")},
      {"info text", [](DiscDeviceInfo& id) { std::strcpy(id.info_text, "abcde"); }, "10.0.0.7",
       Response(3, addr + "00 00 08 00 'abcde' 00 00 00")},
      {"info text filling its field", [](DiscDeviceInfo& id) { std::memset(id.info_text, 'i', 100); }, "10.0.0.7",
       Response(3, addr + "00 00 64 00 '" + std::string(100, 'i') + "'")},
      {"one triple value", [](DiscDeviceInfo& id) { id.triple_b = 5; }, "10.0.0.7",
       Response(3, addr + "07 00 08 00 ff ff 00 00 05 00 ff ff")},
      {"triple and value", [](DiscDeviceInfo& id) { id.triple_a = 1; id.triple_b = 2; id.triple_c = 3; id.dword_value = 0x01020304; },
       "10.0.0.7", Response(4, addr + "07 00 08 00 01 00 00 00 02 00 03 00 0d 00 04 00 04 03 02 01")},
  };
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.what);
    DiscDeviceInfo id = BaseIdentity();
    c.change(id);
    const std::vector<uint8_t> got = zamp::BuildIdentityResponse(id, c.local_ip, Ip(c.local_ip), kSourceId);
    EXPECT_EQ(ToHex(got), c.expected.empty() ? "" : ToHex(Hex(c.expected)));
  }
}

struct AddressCase {
  const char* address;
  const char* gateway;
  int32_t mode;
  const char* mask_gateway_mode;  // mask, gateway and the mode item's bytes
};

TEST(IdentityResponse, MaskGatewayAndModeOfTheMatchedEntry) {
  const AddressCase cases[] = {
      {"10.0.0.7/20", "10.0.0.1", 2, "ff ff f0 00 0a 00 00 01 02 10 04 00 00 04 00 00"},
      {"10.0.0.7/32", "10.0.0.1/8", 0, "ff ff ff ff 0a 00 00 01 02 10 04 00 00 00 00 00"},
      {"10.0.0.7/0", "10.0.0", -1, "00 00 00 00 00 00 00 00 02 10 04 00 00 00 00 00"},
      {"10.0.0.7/33", "x.y.z.w", 1, "00 00 00 00 00 00 00 00 02 10 04 00 01 02 00 00"},
      {"10.0.0.7/2x", "10.0.0.1.9", 1, "00 00 00 00 0a 00 00 01 02 10 04 00 01 02 00 00"},
      {"10.0.0.7/", "", 1, "00 00 00 00 00 00 00 00 02 10 04 00 01 02 00 00"},
      {"10.0.0.7", "10.0.0.1", 1, "00 00 00 00 0a 00 00 01 02 10 04 00 01 02 00 00"},
      {"10.0.0.7/4294967304", "10.0.0.1", 1, "00 00 00 00 0a 00 00 01 02 10 04 00 01 02 00 00"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.address);
    DiscDeviceInfo id = BaseIdentity();
    std::strcpy(id.interfaces[0].addresses[0].address, c.address);
    std::strcpy(id.interfaces[0].addresses[0].gateway, c.gateway);
    id.interfaces[0].addresses[0].address_mode = c.mode;
    const std::vector<uint8_t> got = zamp::BuildIdentityResponse(id, "10.0.0.7", Ip("10.0.0.7"), kSourceId);
    // Head 24, count 4, address item 24 and mode item 8 make 60. A shorter result must end the
    // test here, before the slice below runs past its end.
    ASSERT_EQ(got.size(), 60u);
    // The mask starts at 44: 28 for head and count, 4 for type and length, 8 for the MAC, 4 for
    // the address.
    EXPECT_EQ(ToHex(std::vector<uint8_t>(got.begin() + 44, got.end())), ToHex(Hex(c.mask_gateway_mode)));
  }
}

// The entry sits in the last slot of the record, address 9 of interface 4, so the search has to
// run to the end of both arrays.
TEST(IdentityResponse, FindsTheEntryInAnyCountedInterface) {
  DiscDeviceInfo id = BaseIdentity();
  id.interface_count = 9;  // counts as 5
  std::strcpy(id.interfaces[4].mac, "0a:0b:0c:0d:0e:0f:10:1ff");
  std::strcpy(id.interfaces[4].addresses[9].address, "10.0.0.9/24");
  std::strcpy(id.interfaces[4].addresses[9].gateway, "10.0.0.1");
  const std::vector<uint8_t> got = zamp::BuildIdentityResponse(id, "10.0.0.9", Ip("10.0.0.9"), kSourceId);
  ASSERT_EQ(got.size(), 60u);
  // Bytes 32 to 43 hold MAC and address. Of the eighth MAC group, 1ff, the low byte ff remains.
  EXPECT_EQ(ToHex(std::vector<uint8_t>(got.begin() + 32, got.begin() + 44)),
            ToHex(Hex("0a 0b 0c 0d 0e 0f 10 ff 0a 00 00 09")));
  // A match only in an uncounted interface is no match.
  id.interface_count = 4;
  EXPECT_TRUE(zamp::BuildIdentityResponse(id, "10.0.0.9", Ip("10.0.0.9"), kSourceId).empty());
}

TEST(IdentityResponse, ReadBackByTheReplyReader) {
  DiscDeviceInfo id = BaseIdentity();
  std::strcpy(id.device_name, "Recorder");
  std::strcpy(id.info_text, "info");
  std::strcpy(id.dns[0], "10.0.0.53");
  id.triple_a = 7;
  id.triple_b = 8;
  id.triple_c = 9;
  id.dword_value = 42;
  const std::vector<uint8_t> d = zamp::BuildIdentityResponse(id, "10.0.0.7", Ip("10.0.0.7"), kSourceId);
  zamp::DatagramHeader h;
  ASSERT_TRUE(zamp::ReadHeader(d.data(), d.size(), &h));
  DiscDeviceInfo r;
  zamp::BuildRecordFromReply(d.data(), d.size(), h.count, {}, &r);
  // The MAC was sent with two zero bytes behind it; the reader drops them and gives six groups
  // again.
  EXPECT_STREQ(r.interfaces[0].mac, "00:11:22:33:44:55");
  EXPECT_STREQ(r.interfaces[0].addresses[0].address, "10.0.0.7/24");
  EXPECT_STREQ(r.interfaces[0].addresses[0].gateway, "10.0.0.1");
  // The unary plus makes a copy, since a field of the packed record may not be bound to the
  // references EXPECT_EQ takes.
  EXPECT_EQ(+r.interfaces[0].addresses[0].address_mode, 1);
  EXPECT_STREQ(r.device_name, "Recorder");
  EXPECT_STREQ(r.info_text, "info");
  EXPECT_STREQ(r.dns[0], "10.0.0.53");
  EXPECT_EQ(+r.triple_a, 7);
  EXPECT_EQ(+r.triple_b, 8);
  EXPECT_EQ(+r.triple_c, 9);
  EXPECT_EQ(+r.dword_value, 42);
}

}  // namespace
