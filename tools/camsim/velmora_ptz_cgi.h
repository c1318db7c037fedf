// The PTZ CGIs of a simulated camera: every pan/tilt/zoom, lens, preset and
// tour request is answered with a short 200 on a connection that stays open,
// as the camera does for a joystick's stream of requests.  The camera's
// request log holds each one (target, connection, port, time).
#pragma once

#include "camsim/sim_camera.h"

#include <string>
#include <vector>

namespace camsim {

constexpr const char* kPtzPath = "/cgi-bin/com/ptz.cgi";
constexpr const char* kPtzConfigPath = "/cgi-bin/com/ptzconfig.cgi";
// The lens CGI is asked with a doubled slash.
constexpr const char* kPtzIrisPath = "//cgi-bin/ptz_mot.cgi";

// Installs the three PTZ paths with the reply given (the default: 200 "OK",
// keep-alive).
void InstallPtzCgi(Camera& camera);
void InstallPtzCgi(Camera& camera, const Reply& reply);

// The request targets of the PTZ paths in the camera's log, in order of arrival.
std::vector<Request> PtzRequests(const Camera& camera);

}  // namespace camsim
