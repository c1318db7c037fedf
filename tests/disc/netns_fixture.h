// Shared pieces of the tests that send datagrams: the namespace check that
// every such test passes first, and (host_collector.h) a collector behind the
// host callback.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "disc_plugin.h"
#include "host_collector.h"
#include "test_namespace.h"

namespace disctest {

class NetnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!discsim::InsideTestNamespaces(&why)) GTEST_SKIP() << "refusing to send anything: " << why;
    plugin = &RegisteredPlugin();
  }
  DiscPlugin* plugin = nullptr;
  const uint32_t host = discsim::Ip(discsim::kHostIp);
  const uint32_t absent = discsim::Ip(discsim::kAbsentIp);
};

}  // namespace disctest
