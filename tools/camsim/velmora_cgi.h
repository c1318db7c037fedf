// The CGI interface of a simulated KV7 or RX9 camera: the parameter list
// and its groups, the H.264 stream restart and the configuration hash.  The
// camera's state is data (its parameters and hash) that a test or the demo
// sets and changes while the camera runs.
#pragma once

#include "camsim/sim_camera.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace camsim {

// Full dotted parameter names ("root.Network.HostName") with their values,
// in the order the camera lists them.
using ParamList = std::vector<std::pair<std::string, std::string>>;

struct VelmoraState {
  ParamList params;
  std::string configHash = "0a1b2c3d4e5f";
};

// The parameters of a typical camera of each family.
VelmoraState Kv7CameraState();
VelmoraState Rx9CameraState();

class VelmoraCgi {
 public:
  // Answers the camera's CGI paths on camera from the state; the returned
  // object must outlive the camera's use of it (keep it until Stop).
  static std::shared_ptr<VelmoraCgi> Install(Camera& camera, VelmoraState state);

  void SetParam(const std::string& key, const std::string& value);
  void RemoveParam(const std::string& key);
  void SetConfigHash(const std::string& hash);
  std::string ConfigHash() const;
  // How often the H.264 stream was restarted.
  int restartCount() const;

  // The "param.cgi?action=list" body: "key=value\n" per parameter; with a
  // group ("Input.NbrOfInputs"), only root.<group> and what lies below it.
  std::string ListText(const std::string& group = "") const;

  static constexpr const char* kParamPath = "/cgi-bin/admin/param.cgi";
  static constexpr const char* kRestartPath = "/cgi-bin/h264/restart_stream.cgi";
  static constexpr const char* kHashPath = "/cgi-bin/admin/backuphash.cgi";

 private:
  explicit VelmoraCgi(VelmoraState state) : state_(std::move(state)) {}
  Reply AnswerParams(const Request& request) const;
  Reply AnswerRestart();
  Reply AnswerHash(const Request& request) const;

  mutable std::mutex mu_;
  VelmoraState state_;
  int restarts_ = 0;
};

// The value of one query parameter of a request target, or "".
std::string QueryValue(const std::string& target, const std::string& name);

}  // namespace camsim
