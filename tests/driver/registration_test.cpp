// Registration exports of the loaded camera plug-in.
#include "plugin_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using RegisterPluginFn = void (*)(uint8_t*, uint8_t*);
using GetXmlDescFn = int32_t (*)(void**, int32_t*);
using GetTextFn = int32_t (*)(char*, int32_t);

// Members are initialised in the order they are declared, so the library must stay first: the
// binds below it look up their exports in it.
struct Registration : ::testing::Test {
  testhost::PluginLibrary plugin{NC_CAM_PLUGIN_PATH};
  RegisterPluginFn registerPlugin = plugin.Bind<RegisterPluginFn>("registerPlugin");
  GetXmlDescFn getXml[2] = {plugin.Bind<GetXmlDescFn>("GetXmlDesc_0"),
                            plugin.Bind<GetXmlDescFn>("GetXmlDesc_1")};
};

}  // namespace

TEST_F(Registration, DocumentsAreNullBeforeRegisterPlugin) {
  for (auto get : getXml) {
    // Both outputs start with values the call must overwrite, so an export that left them alone
    // would fail here.
    void* data = reinterpret_cast<void*>(0x1);
    int32_t size = -1;
    EXPECT_EQ(get(&data, &size), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
  }
}

TEST_F(Registration, RegisterPluginReportsKindAndModelCount) {
  uint8_t kind = 0, count = 0;
  registerPlugin(&kind, &count);
  EXPECT_EQ(kind, 20);
  EXPECT_EQ(count, 2);
  // A second call loads the same values again.
  void* first = nullptr;
  int32_t size = 0;
  getXml[0](&first, &size);
  registerPlugin(&kind, &count);
  void* again = nullptr;
  // The comparison takes size by reference and reads it after the call, so this checks that the
  // export returns the same size it stores.
  EXPECT_EQ(getXml[0](&again, &size), size);
  EXPECT_EQ(again, first);
}

TEST_F(Registration, ModelAndVendorNames) {
  struct {
    const char* fn;
    const char* text;
  } cases[] = {{"GetDeviceModel_0", "KV7"}, {"GetDeviceModel_1", "RX9"}, {"GetDeviceVendor", "OrvilantK"}};
  for (const auto& c : cases) {
    char buf[32];
    // The filler makes a write past the terminator visible. For a text of three characters, bytes
    // 0 to 3 are compared and byte 4 must still be 'x'.
    std::memset(buf, 'x', sizeof buf);
    // The length argument is 0, yet the full text and its NUL are expected, so the buffer itself
    // must have the room.
    const int32_t n = plugin.Bind<GetTextFn>(c.fn)(buf, 0);
    EXPECT_EQ(n, static_cast<int32_t>(std::strlen(c.text))) << c.fn;
    EXPECT_EQ(std::memcmp(buf, c.text, n + 1), 0) << c.fn;
    EXPECT_EQ(buf[n + 1], 'x') << c.fn << ": wrote past the NUL";
  }
}
