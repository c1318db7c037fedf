// Identity taken from the camera's parameter list: precedence of error pages,
// model ids, firmware prefix, serial fallback, rotation, and the JSON text.
#include "camera_identity.h"

#include <gtest/gtest.h>

#include <string>

using velmora::ApplyIdentityReply;
using velmora::CameraIdentity;

namespace {

// Builds the expected text by plain concatenation, apart from the code under test, and escapes
// nothing, so it fits only values that need no escaping. ManufacturerId is "2" for both families.
std::string Json(const std::string& mac, const std::string& modelId, const std::string& sub,
                 const std::string& host) {
  return "{\n\"MAC\":\"" + mac + "\",\n\"ManufacturerId\":\"2\",\n\"ModelId\":\"" + modelId +
         "\",\n\"SubModelId\":\"" + sub + "\",\n\"HostName\":\"" + host + "\"\n}";
}

// Each line ends in a line feed, so a case can append its own line directly. The test loop
// searches replies for "cam-hall" to know that this block is present; a changed host name or MAC
// has to be changed there too.
const std::string kBase =
    "root.Network.HostName=cam-hall\n"
    "root.Network.eth0.MACAddress=00:40:8C:12:34:56\n"
    "root.Properties.System.SerialNumber=SN778899\n";

// One reply and what must come of it. The two id columns have no field of their own in the checks:
// they are compared only inside the description text, and for a failing result not at all.
struct IdentityCase {
  const char* name;
  uint8_t family;
  std::string reply;
  NC_Result result;
  std::string model, firmware, serial, modelId, subModelId;
};

}  // namespace

// The ids depend on family and name together: RX9-1400W gives 2 and 3 for family 1, but 1 and 1
// for family 0, just as an unknown name does. A reply with no accepted name gives -1 for both.
TEST(CameraIdentity, TableOfReplies) {
  // The last case passes its length because the const char* constructor would stop at the embedded
  // NUL: 36 characters plus the literal's own terminator make 37. Its expected serial is empty,
  // not "OLD", since a reply without a serial line falls back to the MAC, and here no MAC is read
  // either.
  const IdentityCase cases[] = {
      {"kv7 first name of two-name row -> canonical", 0,
       kBase + "root.Brand.ProdShortName=KV7-2120\n", NC_SUCCESSFUL, "KV7-2120 Dome", "",
       "SN778899", "1", "3"},
      {"kv7 second name of two-name row", 0, kBase + "root.Brand.ProdShortName=KV7-2120 Dome\n",
       NC_SUCCESSFUL, "KV7-2120 Dome", "", "SN778899", "1", "3"},
      {"kv7 one-name row kept as read", 0, kBase + "root.Brand.ProdShortName=KV7-8400PX\n",
       NC_SUCCESSFUL, "KV7-8400PX", "", "SN778899", "1", "9"},
      {"kv7 unknown name", 0, kBase + "root.Brand.ProdShortName=KV7-0000\n", NC_SUCCESSFUL,
       "KV7-0000", "", "SN778899", "1", "1"},
      {"rx9 row", 1, kBase + "root.Brand.ProdShortName=RX9-1400W\n", NC_SUCCESSFUL, "RX9-1400W",
       "", "SN778899", "2", "3"},
      {"rx9 name on kv7 camera", 0, kBase + "root.Brand.ProdShortName=RX9-1400W\n",
       NC_SUCCESSFUL, "RX9-1400W", "", "SN778899", "1", "1"},
      {"kv7 name on rx9 camera", 1, kBase + "root.Brand.ProdShortName=KV7-2120\n", NC_SUCCESSFUL,
       "KV7-2120", "", "SN778899", "1", "1"},
      {"name with carriage return matches no row", 0,
       kBase + "root.Brand.ProdShortName=KV7-2120\r\n", NC_SUCCESSFUL, "KV7-2120\r", "",
       "SN778899", "1", "1"},
      {"no product name", 0, kBase, NC_SUCCESSFUL, "", "", "SN778899", "-1", "-1"},
      {"product name of 200 chars not taken", 0,
       kBase + "root.Brand.ProdShortName=" + std::string(200, 'K') + "\n", NC_SUCCESSFUL, "", "",
       "SN778899", "-1", "-1"},
      {"product name of 199 chars taken", 1,
       kBase + "root.Brand.ProdShortName=" + std::string(199, 'K') + "\n", NC_SUCCESSFUL,
       std::string(199, 'K'), "", "SN778899", "1", "1"},
      {"firmware KV7_ prefix removed", 0, kBase + "root.Properties.Firmware.Version=KV7_5.60.1\n",
       NC_SUCCESSFUL, "", "5.60.1", "SN778899", "-1", "-1"},
      {"firmware RX9_ prefix removed on kv7 too", 0,
       kBase + "root.Properties.Firmware.Version=RX9_2.1\n", NC_SUCCESSFUL, "", "2.1",
       "SN778899", "-1", "-1"},
      {"firmware without prefix as read", 1, kBase + "root.Properties.Firmware.Version=v7.0\n",
       NC_SUCCESSFUL, "", "v7.0", "SN778899", "-1", "-1"},
      {"placeholder serial gives MAC", 0,
       "root.Network.eth0.MACAddress=AA:BB\nroot.Properties.System.SerialNumber=DR0000A001\n",
       NC_SUCCESSFUL, "", "", "AA:BB", "-1", "-1"},
      {"no serial line gives MAC", 0, "root.Network.eth0.MACAddress=AA:BB\n", NC_SUCCESSFUL, "",
       "", "AA:BB", "-1", "-1"},
      {"serial without line feed keeps old", 0,
       "root.Network.eth0.MACAddress=AA:BB\nroot.Properties.System.SerialNumber=X1", NC_SUCCESSFUL,
       "", "", "OLD", "-1", "-1"},
      {"404 page", 0, kBase + "HTTP/1.0 404 Not Found\n", NC_COMMUNICATION_ERROR, "", "", "OLD",
       "", ""},
      {"param error", 0, "# Error getting param in group 'Brand'\n", NC_COMMUNICATION_ERROR, "",
       "", "OLD", "", ""},
      {"401 page", 0, "HTTP/1.0 401 Unauthorized\r\n", NC_WRONG_CREDENTIALS, "", "", "OLD", "", ""},
      {"401 Authorization text", 0, "401 Authorization Required", NC_WRONG_CREDENTIALS, "", "",
       "OLD", "", ""},
      {"404 wins over 401", 0, "HTTP/1.0 401 Unauthorized\r\n\r\n404 Not Found",
       NC_COMMUNICATION_ERROR, "", "", "OLD", "", ""},
      {"text after a NUL is not read", 0, std::string("x\0root.Brand.ProdShortName=KV7-2120\n", 37),
       NC_SUCCESSFUL, "", "", "", "-1", "-1"},
  };
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.name);
    CameraIdentity id;
    // Old values make a field left alone distinguishable from one overwritten with nothing: an
    // unterminated serial line must leave "OLD" standing, while a missing one must replace it.
    id.serial = "OLD";
    id.info = "OLD-INFO";
    ASSERT_EQ(ApplyIdentityReply(c.reply, c.family, &id), c.result);
    EXPECT_EQ(id.model, c.model);
    EXPECT_EQ(id.firmware, c.firmware);
    EXPECT_EQ(id.serial, c.serial);
    // An error reply must leave the earlier description untouched, so there is no new text to
    // compare.
    if (c.result != NC_SUCCESSFUL) {
      EXPECT_EQ(id.info, "OLD-INFO");
      continue;
    }
    // The expected MAC and host name follow from the reply rather than from the table: the shared
    // block gives both, "AA:BB" gives a MAC without a host, and any other reply gives neither.
    const bool hasBase = c.reply.find("cam-hall") != std::string::npos;
    const std::string mac = hasBase ? "00:40:8C:12:34:56"
                            : c.reply.find("AA:BB") != std::string::npos ? "AA:BB"
                                                                         : "";
    EXPECT_EQ(id.info, Json(mac, c.modelId, c.subModelId, hasBase ? "cam-hall" : ""));
  }
}

// Model, firmware and serial do not behave alike when a later reply lacks them: the first two
// stay, while the serial falls back to that reply's MAC.
TEST(CameraIdentity, LaterReadsKeepWhatTheyDoNotReadAndRebuildTheDescription) {
  CameraIdentity id;
  ASSERT_EQ(ApplyIdentityReply(kBase + "root.Brand.ProdShortName=KV7-5100F\n"
                                       "root.Properties.Firmware.Version=KV7_1.0\n",
                               0, &id),
            NC_SUCCESSFUL);
  EXPECT_EQ(id.model, "KV7-5100F");
  ASSERT_EQ(ApplyIdentityReply("root.Network.HostName=other\n", 0, &id), NC_SUCCESSFUL);
  EXPECT_EQ(id.model, "KV7-5100F");
  EXPECT_EQ(id.firmware, "1.0");
  EXPECT_EQ(id.serial, "");  // no serial key: the MAC of this read, which is empty
  // The ids come from the name in this reply, not from the stored model, so they return to -1
  // although id.model still reads KV7-5100F.
  EXPECT_EQ(id.info, Json("", "-1", "-1", "other"));
}

// The value has to match as a whole: "clockwise" followed by a carriage return counts as some
// other value and clears the flag. Only a reply without the key leaves the flag as it was, which
// is why that reply runs with both starting values.
TEST(CameraIdentity, RotationSetClearedOrKept) {
  struct {
    const char* reply;
    bool before, after;
  } cases[] = {
      {"root.Image.I0.Appearance.Rotation=clockwise\n", false, true},
      {"root.Image.I0.Appearance.Rotation=counterclockwise\n", false, true},
      {"root.Image.I0.Appearance.Rotation=180\n", true, false},
      {"root.Image.I0.Appearance.Rotation=clockwise\r\n", true, false},
      {"root.Network.HostName=x\n", true, true},
      {"root.Network.HostName=x\n", false, false},
  };
  for (const auto& c : cases) {
    CameraIdentity id;
    id.imageRotated = c.before;
    ASSERT_EQ(ApplyIdentityReply(c.reply, 0, &id), NC_SUCCESSFUL);
    EXPECT_EQ(id.imageRotated, c.after) << c.reply;
  }
}

TEST(CameraIdentity, DescriptionEscapesCameraTextSoNoMemberCanBeForged) {
  const std::string json = velmora::BuildDeviceDescription(
      "AA\"BB", "1", "2", "cam\",\n\"ManufacturerId\":\"9\\\x01\r");
  EXPECT_EQ(json,
            "{\n\"MAC\":\"AA\\\"BB\",\n\"ManufacturerId\":\"2\",\n\"ModelId\":\"1\",\n"
            "\"SubModelId\":\"2\",\n\"HostName\":\"cam\\\",\\n\\\"ManufacturerId\\\":\\\"9\\\\"
            "\\u0001\"\n}");
}

// A count is taken only if the whole value up to the line feed is a number that fits 32 bits; a
// sign is allowed. Rejected replies start from 7 and must still show 7, so a count reset to 0
// would be noticed.
TEST(CameraIdentity, InputAndOutputCounts) {
  struct {
    const char* reply;
    int32_t before, after;
  } inputs[] = {
      {"root.Input.NbrOfInputs=4\n", 0, 4},
      {"root.Input.NbrOfInputs=-2\n", 0, -2},
      {"root.Input.NbrOfInputs=+3\n", 0, 3},
      {"root.Input.NbrOfInputs=4\r\n", 7, 7},
      {"root.Input.NbrOfInputs=x4\n", 7, 7},
      {"root.Input.NbrOfInputs=99999999999\n", 7, 7},
      {"root.Input.NbrOfInputs=\n", 7, 7},
      {"root.Input.NbrOfInputs=4", 7, 7},
      {"nothing here", 7, 7},
  };
  for (const auto& c : inputs) {
    int32_t n = c.before;
    velmora::ApplyInputCountReply(c.reply, &n);
    EXPECT_EQ(n, c.after) << c.reply;
  }
  int32_t outputs = 0;
  // The output count has its own key and function; one reply shows that the right key is read.
  velmora::ApplyOutputCountReply("root.Output.NbrOfOutputs=2\n", &outputs);
  EXPECT_EQ(outputs, 2);
}
