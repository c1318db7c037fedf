// Records read from crafted device replies: every item kind, the reading
// limits, the model table and the class rules.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "NCCommon.h"
#include "datagram_reader.h"
#include "test_data.h"
#include "reply_record.h"

using disctest::Hex;

namespace {

// Feeds crafted replies to the reader and checks the record that comes out. Reply puts a head and
// a count before items written as hex, Read runs header check and record building over the result,
// and the case tables hold the items with the expected fields. The first test takes the items one
// kind at a time, including broken ones; the second combines a model number with the table to
// check the rules that depend on the device class.
const zamp::ModelTable& Table() {
  static const zamp::ModelTable table = [] {
    std::ifstream in(NC_SOURCE_DIR "/NCplugins/ZAMP_Disc/model_table.csv", std::ios::binary);
    return zamp::load_model_table(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }();
  return table;
}

// A reply with the given items (hex) and count.
std::vector<uint8_t> Reply(const std::string& items, uint32_t count) {
  std::vector<uint8_t> d = Hex("'PMAZ' 01000000 z8 z8");
  // The count is written low byte first, 3 as 03 00 00 00. It comes from the caller and not from
  // the items, so a case can claim more or fewer than it has.
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(count >> (8 * i)));
  const std::vector<uint8_t> v = Hex(items);
  d.insert(d.end(), v.begin(), v.end());
  return d;
}

DiscDeviceInfo Read(const std::vector<uint8_t>& d) {
  zamp::DatagramHeader h;
  // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_TRUE(zamp::ReadHeader(d.data(), d.size(), &h));
  DiscDeviceInfo r;
  // The fill shows that the reader sets up the record itself: a field without an item must still
  // come out as empty or -1.
  std::memset(&r, 0x77, sizeof r);
  zamp::BuildRecordFromReply(d.data(), d.size(), h.count, Table(), &r);
  return r;
}

const char kAddress[] = "02 00 14 00 00 11 22 33 44 55 00 00 0a 01 02 03 ff ff ff 00 0a 01 02 fe ";

struct ReplyCase {
  const char* what;
  std::string items;
  uint32_t count;
  std::function<void(const DiscDeviceInfo&)> check;
};

TEST(ReplyRecord, ItemsBecomeFields) {
  const ReplyCase cases[] = {
      {"address with prefix and six-byte MAC", kAddress, 1,
       [](const DiscDeviceInfo& r) {
         EXPECT_EQ(+r.interface_count, 1u);
         EXPECT_STREQ(r.interfaces[0].mac, "00:11:22:33:44:55");
         EXPECT_STREQ(r.interfaces[0].addresses[0].address, "10.1.2.3/24");
         EXPECT_STREQ(r.interfaces[0].addresses[0].gateway, "10.1.2.254");
         EXPECT_EQ(+r.interfaces[0].addresses[0].ip_version, 4u);
         // No mode item was sent, so the mode keeps its empty value -1 and addr_cfg_mode stays at
         // 1.
         EXPECT_EQ(+r.interfaces[0].addresses[0].address_mode, -1);
         EXPECT_EQ(+r.addr_cfg_mode, 1u);
       }},
      {"eight-byte MAC, mask with holes", "02 00 14 00 00 11 22 33 44 55 66 77 c0 a8 00 01 ff 00 ff 01 00 00 00 00", 1,
       [](const DiscDeviceInfo& r) {
         EXPECT_STREQ(r.interfaces[0].mac, "00:11:22:33:44:55:66:77");
         // The prefix is the number of set bits, wherever they stand: ff 00 ff 01 gives 8 + 0 + 8
         // + 1 = 17.
         EXPECT_STREQ(r.interfaces[0].addresses[0].address, "192.168.0.1/17");
         EXPECT_STREQ(r.interfaces[0].addresses[0].gateway, "0.0.0.0");
       }},
      {"address mode flags", "02 10 04 00 00 06 00 00", 1,
       [](const DiscDeviceInfo& r) {
         // The second byte decides: 02 gives mode 1 and 04 gives mode 2. Here 06 has both bits,
         // and 02 wins.
         EXPECT_EQ(+r.interfaces[0].addresses[0].address_mode, 1);
         EXPECT_EQ(+r.addr_cfg_mode, 2u);
       }},
      {"address mode 2 and 0", "02 10 04 00 01 04 00 00 02 10 04 00 01 00 00 00", 1,
       [](const DiscDeviceInfo& r) { EXPECT_EQ(+r.interfaces[0].addresses[0].address_mode, 2); }},
      {"mode 0 last", "02 10 04 00 01 04 00 00 02 10 04 00 01 00 00 00", 2,
       [](const DiscDeviceInfo& r) { EXPECT_EQ(+r.interfaces[0].addresses[0].address_mode, 0); }},
      {"three DNS keep two", "06 00 04 00 08 08 08 08 06 00 04 00 08 08 04 04 06 00 04 00 01 01 01 01", 3,
       [](const DiscDeviceInfo& r) {
         EXPECT_STREQ(r.dns[0], "8.8.8.8");
         // The third item finds both places taken and is dropped; it does not push out an earlier
         // one.
         EXPECT_STREQ(r.dns[1], "8.8.4.4");
       }},
      {"16-letter name cut to 15", "01 00 10 00 'ABCDEFGHIJKLMNOP'", 1,
       [](const DiscDeviceInfo& r) {
         // A short name keeps 15 letters, which is also the limit reported in max_name_length.
         EXPECT_STREQ(r.device_name, "ABCDEFGHIJKLMNO");
         EXPECT_EQ(+r.max_name_length, 15u);
         EXPECT_EQ(+r.long_name_flag_1, 0);
       }},
      {"long name first wins", "01 10 14 00 'a long device name..' 01 00 08 00 'short' 00 00 00", 2,
       [](const DiscDeviceInfo& r) {
         // Type 0x1001 is the long name. Once it is read, a later short name does not replace it,
         // while in the next case it does replace an earlier short one.
         EXPECT_STREQ(r.device_name, "a long device name..");
         EXPECT_EQ(+r.max_name_length, 63u);
         EXPECT_EQ(+r.long_name_flag_1, 1);
         EXPECT_EQ(+r.long_name_flag_2, 1);
       }},
      {"long name replaces short", "01 00 08 00 'short' 00 00 00 01 10 08 00 'longer' 00 00", 2,
       [](const DiscDeviceInfo& r) { EXPECT_STREQ(r.device_name, "longer"); }},
      {"label and long name of 65 are skipped, the walk goes on",
       "0e 00 41 00 '" + std::string(65, 'A') + "' 01 10 41 00 '" + std::string(65, 'B') +
           "' 0e 00 08 00 'label' 00 00 00",
       3,
       [](const DiscDeviceInfo& r) {
         // The third item is reached only if the two skipped ones are stepped over by their length
         // of 0x41 = 65.
         EXPECT_STREQ(r.label_text, "label");
         EXPECT_STREQ(r.device_name, "");
         EXPECT_EQ(+r.long_name_flag_1, 0);
       }},
      {"control bytes disappear", "00 00 08 00 'a' 09 'b' 80 'c' ff 7f 00 01 00 04 00 'x' 1f 'y' 00", 2,
       [](const DiscDeviceInfo& r) {
         // Bytes below 0x20 and from 0x80 up are removed and the rest closes up; 7f stays.
         EXPECT_STREQ(r.info_text, "abc\x7f");
         EXPECT_STREQ(r.device_name, "xy");
       }},
      {"info text stops at 100 bytes",
       "00 00 68 00 '" + std::string(10, '-') + std::string(90, 'x') + "ABCD'",
       1,
       [](const DiscDeviceInfo& r) {
         // The item has 0x68 = 104 bytes and the field takes 100, leaving no room for a zero. The
         // length is therefore given here, as a string comparison would read on into the next
         // field.
         EXPECT_EQ(std::string(r.info_text, 100), std::string(10, '-') + std::string(90, 'x'));
         EXPECT_EQ(+r.device_name[0], 0);  // the field after it is untouched
       }},
      {"triple and value", "07 00 08 00 01 00 ff ff 02 00 03 80 0d 00 04 00 78 56 34 12", 2,
       [](const DiscDeviceInfo& r) {
         EXPECT_EQ(+r.triple_a, 1);
         EXPECT_EQ(+r.triple_b, 2);
         // The top bit is not taken as a sign: 03 80 gives 0x8003. The second word of the item, ff
         // ff, goes into none of the three values.
         EXPECT_EQ(+r.triple_c, 0x8003);
         EXPECT_EQ(+r.dword_value, 0x12345678);
       }},
      {"count beyond the items: what was read counts", "01 00 04 00 'name'", 9,
       [](const DiscDeviceInfo& r) { EXPECT_STREQ(r.device_name, "name"); }},
      {"value past the end ends the walk", "01 00 04 00 'name' 00 00 10 00 'abc'", 2,
       [](const DiscDeviceInfo& r) {
         // The second item claims 16 bytes where three are left. The walk stops there and keeps
         // what it had read before.
         EXPECT_STREQ(r.device_name, "name");
         EXPECT_STREQ(r.info_text, "");
       }},
      {"items shorter than their layout are skipped",
       "02 00 08 00 00 11 22 33 44 55 00 00 03 00 02 00 01 01 06 00 02 00 08 08 07 00 04 00 01 00 02 00 "
       "0d 00 02 00 01 00 02 10 00 00 01 00 04 00 'next'",
       7,
       [](const DiscDeviceInfo& r) {
         // The address item has 8 of its 20 bytes, and not even the MAC that is present may be
         // taken over.
         EXPECT_EQ(+r.interface_count, 0u);
         EXPECT_STREQ(r.interfaces[0].mac, "");
         EXPECT_EQ(+r.modelno, -1);
         EXPECT_STREQ(r.dns[0], "");
         EXPECT_EQ(+r.triple_a, -1);
         EXPECT_EQ(+r.dword_value, -1);
         // A mode item without a value does not count as one, so this stays at 1 and not 2.
         EXPECT_EQ(+r.addr_cfg_mode, 1u);
         EXPECT_STREQ(r.device_name, "next");
       }},
      {"unknown items and login are skipped", "09 00 02 00 aa bb 04 00 14 00 z20 05 00 00 00 01 00 04 00 'ok' 00 00",
       4, [](const DiscDeviceInfo& r) { EXPECT_STREQ(r.device_name, "ok"); }},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DiscDeviceInfo r = Read(Reply(c.items, c.count));
    EXPECT_STREQ(r.vendor, "Orvilant");
    EXPECT_STREQ(r.protocol_name, "ZAMP");
    c.check(r);
  }
}

struct ClassCase {
  const char* what;
  const char* model;  // TLV_MODEL value
  int32_t modelno, sub_modelno;
  uint32_t cls;
  uint8_t set_blink, flag_a, flag_b, flag_c;
  uint32_t addr_cfg_mode;
  int32_t address_mode;
};

// The class comes from the table row, yet rows of one class can differ: model 6 sets flag_b for
// sub-model 7 but not for 1. For the monitor, recorder model 1 and 0x101, addr_cfg_mode becomes 0
// although the mode item is stored; the I/O board ends with 1 and mode -1. A pair not in the table
// leaves both numbers at -1, even though the item carried 0x1234 and 0x5678.
TEST(ReplyRecord, ModelTableAndClassRules) {
  // Every reply also carries an address mode item (DHCP).
  const ClassCase cases[] = {
      {"not in the table", "34 12 78 56", -1, -1, DC_UNKNOWN, 0, 1, 1, 0, 2, 1},
      {"fixed dome with blink", "00 00 00 01", 0, 0x100, DC_FIXED_DOME, 1, 1, 1, 1, 2, 1},
      {"recorder, model 6 sub 7", "06 00 07 00", 6, 7, DC_NVR_VMS, 0, 1, 1, 1, 2, 1},
      {"recorder, model 6 sub 1", "06 00 01 00", 6, 1, DC_NVR_VMS, 0, 1, 0, 1, 2, 1},
      {"appliance 0x101", "01 01 01 00", 0x101, 1, DC_NVR_VMS, 0, 0, 0, 0, 0, 1},
      {"recorder model 1", "01 00 01 00", 1, 1, DC_NVR_VMS, 0, 1, 0, 0, 0, 1},
      {"I/O board ignores the mode item", "05 00 01 00", 5, 1, DC_IO_BOARD, 1, 1, 0, 0, 1, -1},
      {"monitor", "04 00 01 00", 4, 1, DC_MONITOR, 0, 0, 0, 0, 0, 1},
      {"PTZDome row gives class 0", "00 00 30 01", 0, 0x130, DC_UNKNOWN, 0, 1, 1, 1, 2, 1},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The model item stands last, so the class rules must also hold for a mode item that came
    // before the model was known.
    const DiscDeviceInfo r =
        Read(Reply(std::string(kAddress) + "02 10 04 00 01 02 00 00 03 00 04 00 " + c.model, 3));
    EXPECT_EQ(+r.modelno, c.modelno);
    EXPECT_EQ(+r.sub_modelno, c.sub_modelno);
    EXPECT_EQ(+r.class_index, c.cls);
    EXPECT_EQ(+r.set_blink, c.set_blink);
    EXPECT_EQ(+r.class_flag_a, c.flag_a);
    EXPECT_EQ(+r.class_flag_b, c.flag_b);
    EXPECT_EQ(+r.class_flag_c, c.flag_c);
    EXPECT_EQ(+r.addr_cfg_mode, c.addr_cfg_mode);
    EXPECT_EQ(+r.interfaces[0].addresses[0].address_mode, c.address_mode);
    if (c.modelno == -1) {
      EXPECT_STREQ(r.model_name, "");
      EXPECT_STREQ(r.setup_page, "");
    } else {
      // The PTZDome row passes here too: its class is unknown, but the row was found and gives a
      // name.
      EXPECT_STRNE(r.model_name, "");
    }
  }
  // Without an address item the model data is still filled in. The bytes 00 00 00 01 are model 0
  // and sub-model 0x100.
  const DiscDeviceInfo dome = Read(Reply("03 00 04 00 00 00 00 01", 1));
  EXPECT_STREQ(dome.model_name, "ZD-1000 Dome Pro");
  EXPECT_STREQ(dome.setup_page, "setup/");
  const DiscDeviceInfo appliance = Read(Reply("03 00 04 00 01 01 01 00", 1));
  EXPECT_STREQ(appliance.model_name, "Storage S-01");
  EXPECT_EQ(+appliance.setup_is_https, 1);
}

}  // namespace
