// A proxy that the environment names for every scheme, which no request of
// a camera may use: a loopback listener that nobody serves (a connection
// only waits in its backlog) and the proxy variables pointing at it, with
// no_proxy cleared.  Set up before the plug-in is loaded and any thread of
// the test runs (setenv races with every reader of the environment), and
// put back once they are gone: declare it before the plug-in.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver_host.h"

namespace drivertest {

class ProxyEnvironment {
 public:
  ProxyEnvironment();
  ~ProxyEnvironment();
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

  // "http://127.0.0.1:<port>"; empty when no listener could be bound.
  const std::string& url() const { return url_; }
  // Connections that have reached the listener so far.
  size_t Connections();

 private:
  int listener_ = -1;
  size_t connections_ = 0;
  std::string url_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The loaded plug-in with such a proxy in the environment, set before the
// plug-in is loaded and put back after it is unloaded.
class PluginBesideAProxy : public ::testing::Test {
 protected:
  ProxyEnvironment proxy;
  DriverPlugin plugin;
};

}  // namespace drivertest
