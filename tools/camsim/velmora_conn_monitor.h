// The connection-monitor CGI of a simulated KV7 or RX9 camera: it takes the
// monitor's POST, whose body never ends, without authorization, answers
// nothing and records every byte of each monitor connection (the request
// header and the keep-alive lines behind it).  It can reset a connection
// once its request header is in, as a camera that drops the server does.
#pragma once

#include "camsim/sim_camera.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace camsim {

struct MonitorUpload {
  std::string received;  // every byte, header and body
  bool closed = false;
};

class VelmoraConnMonitor {
 public:
  static constexpr const char* kPath = "/cgi-bin/admin/connmonitor.cgi";

  // Answers the CGI on camera; keep the object until the camera stops.
  static std::shared_ptr<VelmoraConnMonitor> Install(Camera& camera);

  // The next n monitor connections are reset as soon as their request
  // header has arrived.
  void ResetNext(int n);

  // The monitor connections so far, in the order they were opened.
  std::vector<MonitorUpload> Uploads() const;
  // Waits until there are more than index monitor connections and number
  // index has received at least bytes bytes (or has closed, with closed).
  bool WaitForBytes(std::size_t index, std::size_t bytes, int timeoutMs) const;
  bool WaitForClosed(std::size_t index, int timeoutMs) const;

 private:
  explicit VelmoraConnMonitor(Camera& camera) : camera_(camera) {}
  Reply Answer();
  bool WaitForUpload(std::size_t index, int timeoutMs,
                     const std::function<bool(const ConnectionRecord&)>& done) const;

  Camera& camera_;
  mutable std::mutex mu_;
  int reset_ = 0;
};

}  // namespace camsim
