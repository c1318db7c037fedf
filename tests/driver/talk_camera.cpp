/*
 * Runs a simulated camera and judges from its connection records whether the probe on the RTSP
 * port is over. The camera must be started before the CGI and the DESCRIBE answer are installed on
 * it. Turning talk-back on is a separate polling loop against the plug-in.
 */
#include "talk_camera.h"

#include <chrono>
#include <thread>

namespace drivertest {

TalkCamera::TalkCamera(const camsim::Reply& describe, bool rtsp) {
  camsim::CameraConfig config;
  config.ports = rtsp ? std::vector<uint16_t>{0, camsim::kRtspPort} : std::vector<uint16_t>{0};
  config.auth.mode = camsim::AuthMode::None;
  sim = camsim::Camera::Start(config);
  cgi = camsim::VelmoraCgi::Install(*sim, camsim::Kv7CameraState());
  camsim::InstallDescribe(*sim, describe);
}

TalkCamera::~TalkCamera() { sim->Stop(); }

std::vector<camsim::ConnectionRecord> TalkCamera::RtspConnections() const {
  std::vector<camsim::ConnectionRecord> out;
  for (const auto& c : sim->Connections())
    if (c.localPort == camsim::kRtspPort) out.push_back(c);
  return out;
}

bool TalkCamera::WaitForRtspClosed(int timeoutMs) const {
  return sim->WaitForRecords(
      [](const std::vector<const camsim::ConnectionRecord*>& records) {
        // Stays false while no RTSP connection is recorded, so an empty list keeps the wait going
        // instead of counting as all closed.
        bool any = false;
        for (const camsim::ConnectionRecord* r : records) {
          if (r->localPort != camsim::kRtspPort) continue;
          if (!r->closed) return false;
          any = true;
        }
        return any;
      },
      timeoutMs);
}

std::string TalkCamera::DescribeText() const {
  return "DESCRIBE rtsp://" + address() + "/h264 RTSP/1.0\r\nCSeq: 0\r\n"
         "Accept: application/sdp\r\n\r\n";
}

int32_t TurnOnWhenAvailable(const DriverPlugin& p, testhost::DevHandle dev, TalkInfo* info,
                            int timeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  int32_t r;
  // Only a refusal is retried; any other result ends the loop at once. The clock is read after the
  // call, so a timeout of 0 still makes one try.
  while ((r = p.cam.TalkTurnOnOff(0, 1, info, dev)) == NC_CONNECTION_REFUSED &&
         std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeoutMs)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return r;
}

}  // namespace drivertest
