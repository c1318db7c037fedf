// What the driver's tests share: the loaded camera plug-in with every export
// bound by name, the registration exports, and simulated cameras of both
// families on loopback.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cam_exports.h"
#include "camsim/sim_camera.h"
#include "camsim/velmora_cgi.h"
#include "camsim/velmora_events.h"
#include "plugin_library.h"

namespace drivertest {

typedef void* (*CreateDeviceFn)(int32_t deviceId, const char* user, const char* password,
                                int32_t port, const char* host);

struct DeviceInfo {
  int32_t result = -1;
  std::string vendor, model, firmware, serial, info;
};

// The credentials every simulated camera accepts unless a test says otherwise.
constexpr const char* kUser = "admin";
constexpr const char* kPassword = "secret";

class DriverPlugin {
 public:
  DriverPlugin();
  testhost::PluginLibrary lib;
  testhost::CamExports cam;
  CreateDeviceFn createDevice[2];

  // A device of the family (0 KV7, 1 RX9) for a camera at host:port.
  testhost::DevHandle Create(int family, const std::string& host, uint16_t port,
                             const char* user = kUser, const char* password = kPassword) const;
  DeviceInfo Info(testhost::DevHandle dev) const;
};

// A simulated camera's configuration that asks for the test credentials as
// Basic authorization (what libcurl sends for the firmware requests).
camsim::CameraConfig BasicAuthConfig();

// One simulated camera of the family with its CGI state as data.
struct SimCamera {
  explicit SimCamera(camsim::VelmoraState state,
                     camsim::AuthMode auth = camsim::AuthMode::Digest);
  ~SimCamera();
  std::unique_ptr<camsim::Camera> server;
  std::shared_ptr<camsim::VelmoraCgi> cgi;

  const std::string& address() const { return server->address(); }
  uint16_t port() const { return server->port(); }
  // Authorized requests received for a path (query not counted).
  size_t RequestsFor(const std::string& path) const;
};

// A simulated KV7 camera with its CGI and its event stream, asking for Basic
// authorization with the test credentials, on the listeners and within the
// bounds of config.
struct StreamingSimCamera {
  explicit StreamingSimCamera(camsim::CameraConfig config = {});
  ~StreamingSimCamera();
  std::unique_ptr<camsim::Camera> server;
  std::shared_ptr<camsim::VelmoraCgi> cgi;
  std::shared_ptr<camsim::VelmoraEvents> events;
};

// The JSON device description for these values, as the host receives it.
std::string DescriptionJson(const std::string& mac, const std::string& modelId,
                            const std::string& subModelId, const std::string& hostName);

}  // namespace drivertest
