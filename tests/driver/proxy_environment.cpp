#include "proxy_environment.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace drivertest {

namespace {

// What libcurl reads for a proxy (and the upper-case forms it ignores for
// plain http, in case that ever changes).
constexpr const char* kProxyVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                           "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};
constexpr const char* kNoProxyVariables[] = {"no_proxy", "NO_PROXY"};
// The most connections counted in one look.
constexpr int kMostAccepts = 1000;

}  // namespace

ProxyEnvironment::ProxyEnvironment() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
    return;
  url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  auto save = [this](const char* name) {
    const char* value = std::getenv(name);
    saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
  };
  for (const char* name : kProxyVariables) {
    save(name);
    setenv(name, url_.c_str(), 1);
  }
  for (const char* name : kNoProxyVariables) {
    save(name);
    unsetenv(name);
  }
}

ProxyEnvironment::~ProxyEnvironment() {
  for (const auto& [name, value] : saved_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  if (listener_ >= 0) close(listener_);
}

size_t ProxyEnvironment::Connections() {
  for (int i = 0; listener_ >= 0 && i < kMostAccepts; ++i) {
    const int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) break;
    close(peer);
    ++connections_;
  }
  return connections_;
}

}  // namespace drivertest
