/*
 * Takes requests on the monitor path without replying, and reads back what arrived from the
 * camera's own connection records. The installed handler calls Answer, whose only state is the
 * count of resets still to hand out, guarded by the mutex. Uploads and the waits keep no log
 * themselves; they pick out the camera's connections by the path of their first request.
 */
#include "camsim/velmora_conn_monitor.h"

namespace camsim {

namespace {

bool IsMonitorConnection(const ConnectionRecord& c) {
  return !c.requests.empty() && c.requests.front().Path() == VelmoraConnMonitor::kPath;
}

}  // namespace

std::shared_ptr<VelmoraConnMonitor> VelmoraConnMonitor::Install(Camera& camera) {
  std::shared_ptr<VelmoraConnMonitor> monitor(new VelmoraConnMonitor(camera));
  camera.SetPublic(kPath);
  camera.SetStreamedBody(kPath);
  // The camera's handler holds a weak pointer, so it doesn't keep the monitor alive; once the
  // owner lets go, requests are simply left unanswered.
  std::weak_ptr<VelmoraConnMonitor> weak = monitor;
  camera.SetHandler(kPath, [weak](const Request&) {
    const auto self = weak.lock();
    return self ? self->Answer() : Reply::NeverAnswer();
  });
  return monitor;
}

Reply VelmoraConnMonitor::Answer() {
  std::lock_guard<std::mutex> lock(mu_);
  if (reset_ > 0) {
    --reset_;
    return Reply::ResetConnection();
  }
  // Reads the body for as long as the connection lasts, answering nothing.
  return Reply::NeverAnswer();
}

void VelmoraConnMonitor::ResetNext(int n) {
  std::lock_guard<std::mutex> lock(mu_);
  // This replaces the count and doesn't add to it: ResetNext(2) and then ResetNext(1) leaves one
  // reset.
  reset_ = n;
}

std::vector<MonitorUpload> VelmoraConnMonitor::Uploads() const {
  std::vector<MonitorUpload> out;
  for (const ConnectionRecord& c : camera_.Connections())
    if (IsMonitorConnection(c)) out.push_back({c.received, c.closed});
  return out;
}

bool VelmoraConnMonitor::WaitForUpload(
    std::size_t index, int timeoutMs,
    const std::function<bool(const ConnectionRecord&)>& done) const {
  return camera_.WaitForRecords(
      [&](const std::vector<const ConnectionRecord*>& records) {
        std::size_t n = 0;
        for (const ConnectionRecord* c : records) {
          if (!IsMonitorConnection(*c)) continue;
          // Only monitor connections advance n, so index 1 among other, monitor, monitor is the
          // third record.
          if (n++ == index) return done(*c);
        }
        return false;
      },
      timeoutMs);
}

bool VelmoraConnMonitor::WaitForBytes(std::size_t index, std::size_t bytes, int timeoutMs) const {
  return WaitForUpload(index, timeoutMs,
                       [bytes](const ConnectionRecord& c) { return c.received.size() >= bytes; });
}

bool VelmoraConnMonitor::WaitForClosed(std::size_t index, int timeoutMs) const {
  return WaitForUpload(index, timeoutMs, [](const ConnectionRecord& c) { return c.closed; });
}

}  // namespace camsim
