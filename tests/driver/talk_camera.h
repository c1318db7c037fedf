// A simulated camera for talk-back: its CGI on an ephemeral port and an
// RTSP listener on 554 answering DESCRIBE as given, on an address of its
// own; and turning talk-back on once the first-stream probe has found it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "NCCommon.h"
#include "camsim/rtsp_describe.h"
#include "driver_host.h"

namespace drivertest {

struct TalkCamera {
  // rtsp false: no listener on 554 (the test holds that port itself).
  explicit TalkCamera(const camsim::Reply& describe, bool rtsp = true);
  ~TalkCamera();
  const std::string& address() const { return sim->address(); }

  // Connections the camera received on 554.
  std::vector<camsim::ConnectionRecord> RtspConnections() const;
  // Waits until the camera has a connection on 554 and every one of them is
  // closed: the probe is over.  The camera's other connections (the CGI's,
  // the connection monitor's) open and close on their own and say nothing
  // about it.  False when that does not happen within timeoutMs.
  bool WaitForRtspClosed(int timeoutMs) const;
  std::string DescribeText() const;

  std::unique_ptr<camsim::Camera> sim;
  std::shared_ptr<camsim::VelmoraCgi> cgi;
};

// Turns talk-back on as soon as the probe has made it available; the result
// of the last try (NC_CONNECTION_REFUSED when it never became available).
// The bound is generous: a probe on a loaded machine may take its time.
int32_t TurnOnWhenAvailable(const DriverPlugin& p, testhost::DevHandle dev, TalkInfo* info,
                            int timeoutMs = 30000);

}  // namespace drivertest
