// The plug-in's start-up and identification exports, and the calls that must
// not send anything; no datagram leaves this test.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

#include "disc_plugin.h"

namespace {

using disctest::DiscPlugin;

TEST(DiscPlugin, IdentifiesItselfBeforeAndAfterRegistration) {
  DiscPlugin p;
  p.SetProtInt(nullptr, nullptr, nullptr);  // before registerPlugin, without effect
  EXPECT_EQ(p.getEngineVersion(), 8);
  char name[5];
  std::memset(name, 0x7F, sizeof name);
  p.GetDiscName(name);
  EXPECT_EQ(std::memcmp(name, "ZAMP\0", 5), 0);
  uint8_t kind = 0, count = 0;
  p.registerPlugin(&kind, &count);
  EXPECT_EQ(kind, 30);
  EXPECT_EQ(count, 1);
  // A second registration answers the same and keeps the running state.
  kind = count = 0;
  p.registerPlugin(&kind, &count);
  EXPECT_EQ(kind, 30);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(p.getEngineVersion(), 8);
  p.SetProtInt(&kind, nullptr, nullptr);
}

TEST(DiscPlugin, CallsWithoutAddressesDoNothing) {
  DiscPlugin& p = disctest::RegisteredPlugin();
  DiscDeviceInfo id;
  id.reset();
  DiscNetCfg cfg;
  std::memset(&cfg, 0, sizeof cfg);
  const uint32_t none = 0;
  p.DFind(0, 0, nullptr, nullptr, 0, &none, 0);
  p.DFind(0, 0, nullptr, nullptr, 0, nullptr, 0);
  EXPECT_EQ(p.DIdentityResponseService(&id, &none, 0, 1), 0);
  EXPECT_EQ(p.DIdentityResponseService(&id, &none, 0, 0), 0);
  EXPECT_EQ(p.DSendBlink("00:11:22:33:44:55", &none, 0), 1);
  EXPECT_EQ(p.DUpdateNetCfg("admin", "pw", 0, "00:11:22:33:44:55", "00:11:22:33:44:55", cfg, &none, 0), 1);
}

TEST(DiscPlugin, StaysLoadedWhileItsNetworkThreadRuns) {
  {
    DiscPlugin p;
    uint8_t kind, count;
    p.registerPlugin(&kind, &count);
  }  // dlclose
  // The library is not unmapped, so the detached thread keeps its code.
  void* still = dlopen(NC_DISC_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(still, nullptr);
  dlclose(still);
  DiscPlugin again;
  EXPECT_EQ(again.getEngineVersion(), 8);
}

}  // namespace
