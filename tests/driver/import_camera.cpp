/*
 * Runs a simulated camera and drives imports from it through the plug-in's exports. The
 * constructor brings up the simulator, the device and the recorder's callbacks in that order;
 * Start then keeps the id and bandwidth that later calls send again, and the recorder's events
 * become the status list.
 */
#include "import_camera.h"

#include <chrono>
#include <ostream>
#include <thread>

#include "frame/network_camera.h"
#include "platform/filetime.h"

namespace drivertest {

int64_t RecentSecond(int64_t secondsAgo) {
  // The cast drops the fraction of the current second, so times built from this convert to
  // FILETIME without a remainder.
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  return now - secondsAgo;
}

int64_t FileTimeOf(int64_t unixSeconds) { return nc::platform::UnixSecondsToFileTime(unixSeconds); }

// Lets gtest print a failed comparison readably, such as {11, "Import started"}.
std::ostream& operator<<(std::ostream& o, const StatusReport& r) {
  return o << "{" << r.code << ", \"" << r.text << "\"}";
}

ImportCamera::ImportCamera(camsim::AuthMode auth) {
  camsim::CameraConfig config;
  config.ports = {80};
  config.auth.mode = auth;
  config.auth.user = kUser;
  config.auth.password = kPassword;
  // A refused download's body must reach the AVI reader past its first read.
  config.auth.digest.body =
      "<html><head><title>401 Unauthorized</title></head><body><h1>401 "
      "Unauthorized</h1><p>This camera needs a user name and a password "
      "for its recordings.</p></body></html>";
  server = camsim::Camera::Start(config);
  recordings = camsim::VelmoraRecordings::Install(*server);
  // Needs the running simulator, whose address the device is given.
  dev = p.Create(0, server->address(), 80);
  rec.RegisterAll(p.cam, dev);
  rec.RegisterImport(p.cam, dev);
}

ImportCamera::~ImportCamera() {
  // Quit goes before Stop, so a running import's worker ends while the simulator is still up. A
  // test that quits by itself nulls dev to prevent a second Quit.
  if (dev != nullptr) p.cam.Quit(dev);
  server->Stop();
}

int32_t ImportCamera::Start(int64_t start, int64_t end, int32_t bandwidth, int32_t id) {
  using nc::platform::FileTimeHigh;
  using nc::platform::FileTimeLow;
  const int32_t r = p.cam.StartImport(id, 0, FileTimeLow(start), FileTimeHigh(start),
                                      FileTimeLow(end), FileTimeHigh(end), bandwidth, 0, dev);
  // A refused start, such as id 9 while 5 runs, must leave id 5 in place for WaitEnded to poll.
  if (r == 0) {
    importId = id;
    bandwidth_ = bandwidth;
  }
  return r;
}

int32_t ImportCamera::SetBandwidth(int32_t bandwidth) {
  // Stored before the call because WaitEnded's polling sets the bandwidth anew: with a stale 1 it
  // would undo a change to 1 << 20.
  bandwidth_ = bandwidth;
  return p.cam.SetImportBandwidth(importId, bandwidth, dev);
}

bool ImportCamera::WaitEnded(int timeoutMs) const {
  // The running flag clears as the worker's last step: from then on the
  // bandwidth export (given the bandwidth in force) answers 1.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (p.cam.SetImportBandwidth(importId, bandwidth_, dev) == 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::vector<StatusReport> ImportCamera::Statuses() const {
  std::vector<StatusReport> out;
  for (const auto& e : rec.EventsOf(testhost::HostKind::ImportStatus)) {
    out.push_back({static_cast<int32_t>(e.words[1]), e.text});
  }
  return out;
}

}  // namespace drivertest
