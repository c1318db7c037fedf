/*
 * Gives the three PTZ paths one shared reply and picks their requests out of the camera's log.
 * Paths are compared as exact text, so the lens path must keep its doubled slash to match.
 */
#include "camsim/velmora_ptz_cgi.h"

namespace camsim {

void InstallPtzCgi(Camera& camera) {
  InstallPtzCgi(camera, Reply::Http(200, "OK\r\n", {{"Content-Type", "text/plain"}},
                                    ReplyEnd::KeepAlive));
}

void InstallPtzCgi(Camera& camera, const Reply& reply) {
  for (const char* path : {kPtzPath, kPtzConfigPath, kPtzIrisPath})
    camera.SetPathReply(path, reply);
}

std::vector<Request> PtzRequests(const Camera& camera) {
  std::vector<Request> out;
  for (const Request& r : camera.Requests()) {
    const std::string path = r.Path();
    if (path == kPtzPath || path == kPtzConfigPath || path == kPtzIrisPath) out.push_back(r);
  }
  return out;
}

}  // namespace camsim
