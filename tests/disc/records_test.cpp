// The records' layout as the host sees it, and the empty record.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "disc_records.h"

namespace {

// Holds the record layout to fixed sizes and offsets, because host and plug-in exchange these
// structures as raw memory, and checks what reset leaves in them. A field added, widened or
// realigned shows up in the first test; a changed default shows up in the second.
TEST(Records, SizesAndOffsetsOfTheHostInterface) {
  EXPECT_EQ(sizeof(DiscDeviceInfo), 12902u);
  EXPECT_EQ(sizeof(DiscInterface), 2184u);
  EXPECT_EQ(sizeof(DiscAddress), 208u);
  EXPECT_EQ(sizeof(DiscNetCfg), 229u);
  EXPECT_EQ(offsetof(DiscDeviceInfo, class_flag_c), sizeof(DiscDeviceInfo) - 1);
  EXPECT_EQ(offsetof(DiscDeviceInfo, max_name_length), 12897u);
  // The second interface, its first address and that address's mode.
  DiscDeviceInfo r;
  const char* base = reinterpret_cast<const char*>(&r);
  // The interfaces start at 3842 - 2184 = 1658. Within an interface the addresses begin at 3946 -
  // 3842 = 104, and ten of 208 bytes fill it to 2184. The mode lies 200 bytes into its address.
  EXPECT_EQ(reinterpret_cast<const char*>(&r.interfaces[1]) - base, 3842);
  EXPECT_EQ(reinterpret_cast<const char*>(&r.interfaces[1].addresses[0]) - base, 3946);
  EXPECT_EQ(reinterpret_cast<const char*>(&r.interfaces[1].addresses[0].address_mode) - base, 4146);
  EXPECT_EQ(reinterpret_cast<const char*>(&r.dns[1]) - base, 12678);
}

TEST(Records, ResetGivesTheEmptyRecord) {
  DiscDeviceInfo r;
  // The fill pattern makes a byte that reset leaves alone differ from the expected record.
  std::memset(&r, 0x5A, sizeof r);
  r.reset();
  EXPECT_EQ(+r.modelno, -1);
  EXPECT_EQ(+r.sub_modelno, -1);
  EXPECT_EQ(+r.dword_value, -1);
  EXPECT_EQ(+r.triple_a, -1);
  EXPECT_EQ(+r.triple_b, -1);
  EXPECT_EQ(+r.triple_c, -1);
  EXPECT_EQ(+r.class_flag_a, 1);
  EXPECT_EQ(+r.max_name_length, 63u);
  EXPECT_EQ(+r.interface_count, 0u);
  int minusOnes = 0;
  for (const DiscInterface& itf : r.interfaces) {
    minusOnes += itf.reserved == -1;
    for (const DiscAddress& a : itf.addresses) minusOnes += a.address_mode == -1;
  }
  EXPECT_EQ(minusOnes, 55);  // 5 reserved words and 50 address modes
  // Every other byte is zero.
  DiscDeviceInfo expected;
  std::memset(&expected, 0, sizeof expected);
  expected.modelno = expected.sub_modelno = expected.dword_value = -1;
  expected.triple_a = expected.triple_b = expected.triple_c = -1;
  for (DiscInterface& itf : expected.interfaces) {
    itf.reserved = -1;
    for (DiscAddress& a : itf.addresses) a.address_mode = -1;
  }
  expected.class_flag_a = 1;
  expected.max_name_length = 63;
  // Comparing the raw bytes also covers the fields that have no check of their own above.
  EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
}

}  // namespace
