/*
 * Loads the camera plug-in, creates devices through its exports and starts the simulated cameras
 * they talk to. Both camera types first start a server with the shared test credentials and then
 * install the CGI on it, and the streaming one adds the event stream. A test passes a camera's
 * address and port to Create and uses the handle it gets back with the bound exports.
 */
#include "driver_host.h"

namespace drivertest {

// Members are initialized in the order the class declares them, so lib has to stay declared before
// cam and createDevice, which bind from it.
DriverPlugin::DriverPlugin()
    : lib(NC_CAM_PLUGIN_PATH),
      cam(lib),
      createDevice{lib.Bind<CreateDeviceFn>("createDevice_0"),
                   lib.Bind<CreateDeviceFn>("createDevice_1")} {}

testhost::DevHandle DriverPlugin::Create(int family, const std::string& host, uint16_t port,
                                         const char* user, const char* password) const {
  // The family is used directly as the array index, so it must be 0 or 1.
  return createDevice[family](7, user, password, port, host.c_str());
}

DeviceInfo DriverPlugin::Info(testhost::DevHandle dev) const {
  char vendor[100], model[100], firmware[100], serial[100], info[2048];
  DeviceInfo out;
  out.result = cam.GetDeviceInformation(vendor, model, firmware, serial, info, dev);
  out.vendor = vendor;
  out.model = model;
  out.firmware = firmware;
  out.serial = serial;
  out.info = info;
  return out;
}

camsim::CameraConfig BasicAuthConfig() {
  camsim::CameraConfig config;
  config.auth.mode = camsim::AuthMode::Basic;
  config.auth.user = kUser;
  config.auth.password = kPassword;
  return config;
}

SimCamera::SimCamera(camsim::VelmoraState state, camsim::AuthMode auth) {
  camsim::CameraConfig config;
  config.auth.mode = auth;
  config.auth.user = kUser;
  config.auth.password = kPassword;
  server = camsim::Camera::Start(config);
  cgi = camsim::VelmoraCgi::Install(*server, std::move(state));
}

// Stopping here, before the members are destroyed, ends the server while this object still holds
// its reference to the CGI.
SimCamera::~SimCamera() { server->Stop(); }

size_t SimCamera::RequestsFor(const std::string& path) const {
  size_t n = 0;
  // The condition binds before the ?:, so a request adds 1 only if it is authorized and its path
  // matches; a refused probe followed by an accepted answer counts once.
  for (const camsim::Request& r : server->Requests()) n += r.authorized && r.Path() == path ? 1 : 0;
  return n;
}

StreamingSimCamera::StreamingSimCamera(camsim::CameraConfig config) {
  // Any authorization mode, user or password the caller put into config is replaced; its other
  // settings are kept.
  config.auth.mode = camsim::AuthMode::Basic;
  config.auth.user = kUser;
  config.auth.password = kPassword;
  server = camsim::Camera::Start(config);
  cgi = camsim::VelmoraCgi::Install(*server, camsim::Kv7CameraState());
  events = camsim::VelmoraEvents::Install(*server);
}

StreamingSimCamera::~StreamingSimCamera() { server->Stop(); }

std::string DescriptionJson(const std::string& mac, const std::string& modelId,
                            const std::string& subModelId, const std::string& hostName) {
  // The values are inserted without escaping, so they must not contain quotes or backslashes.
  return "{\n\"MAC\":\"" + mac + "\",\n\"ManufacturerId\":\"2\",\n\"ModelId\":\"" + modelId +
         "\",\n\"SubModelId\":\"" + subModelId + "\",\n\"HostName\":\"" + hostName + "\"\n}";
}

}  // namespace drivertest
