/*
 * Takes a configuration through a full circle: a simulated camera starts with known bytes, the
 * plug-in backs them up, the backup is sent back, and a second backup shows the hash afterwards.
 * Each step prints its result and how the bytes compare; a failure is printed but does not stop
 * the sequence. The camera has to run before the device is created, since its port and address go
 * into the call, and it is stopped after the device has quit.
 */
#include "config_demo.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "NCCommon.h"
#include "camsim/sim_camera.h"
#include "camsim/velmora_cgi.h"
#include "camsim/velmora_config_cgi.h"
#include "demo_part.h"

namespace example {

namespace {

typedef void* (*CreateDeviceFn)(int32_t, const char*, const char*, int32_t, const char*);

// What the simulated camera holds as its configuration: bytes the host
// treats as opaque.
std::string CameraConfiguration() {
  // 51 bytes of text, then each byte value from 0 to 255, 307 bytes in all. A transfer that
  // stopped at a zero byte or changed line ends would fail the comparisons below.
  std::string s = "[Network]\r\nHostName=rx9-yard\r\n[Image]\r\nRotation=0\r\n";
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// Starts out as a failure with no bytes, so a failed backup cannot be taken for a configuration.
struct Backup {
  int32_t result = -1;
  std::string bytes;
  std::string hash;
};

Backup BackUp(const testhost::CamExports& cam, testhost::DevHandle dev) {
  // Far more than the 307 bytes the simulated camera holds; the capacity is passed along with the
  // buffer.
  std::vector<uint8_t> buffer(64 * 1024);
  uint32_t length = 0;
  char hash[128] = "";
  Backup b;
  b.result = cam.GetConfiguration(buffer.data(), static_cast<uint32_t>(buffer.size()), &length,
                                  nullptr, hash, sizeof hash, dev);
  // The length is given explicitly because the bytes contain zeros. The hash is read as a C string
  // whatever the result, and is empty if the call wrote nothing, since its buffer starts empty.
  if (b.result == NC_SUCCESSFUL) b.bytes.assign(reinterpret_cast<char*>(buffer.data()), length);
  b.hash = hash;
  return b;
}

}  // namespace

void DemoConfiguration(const testhost::PluginLibrary& plugin, const testhost::CamExports& cam) {
  std::printf("--- configuration backup and restore\n");
  camsim::CameraConfig config;
  config.auth.mode = camsim::AuthMode::Basic;
  config.auth.user = "admin";
  config.auth.password = "secret";
  auto sim = camsim::Camera::Start(config);
  auto cgi = camsim::VelmoraCgi::Install(*sim, camsim::Rx9CameraState());
  // Shares the camera and the general CGI object with the line above, so it has to be installed
  // after both exist.
  auto configCgi = camsim::VelmoraConfigCgi::Install(*sim, cgi, CameraConfiguration());
  const testhost::DevHandle dev = plugin.Bind<CreateDeviceFn>("createDevice_1")(
      3, "admin", "secret", sim->port(), sim->address().c_str());
  std::printf("RX9 configuration camera simulated at %s\n", sim->BaseUrl().c_str());

  const Backup before = BackUp(cam, dev);
  std::printf("RX9 GetConfiguration -> %d: a backup of %zu bytes under hash \"%s\"%s\n",
              before.result, before.bytes.size(), before.hash.c_str(),
              before.bytes == CameraConfiguration() ? ", the camera's configuration byte for byte"
                                                    : ", NOT the camera's configuration");
  // Shows the requests received up to here, so any that creating the device caused appear with
  // those of the backup.
  for (const camsim::Request& r : sim->Requests())
    std::printf("  camera got %s %s\n", r.method.c_str(), r.target.c_str());

  // The camera's records begin afresh with the restore; what was printed above is dropped.
  sim->ClearRecords();
  // After a failed backup this sends zero bytes, and the result printed next tells how the plug-in
  // took it.
  const int32_t restored = cam.SendConfiguration(
      reinterpret_cast<const uint8_t*>(before.bytes.data()),
      static_cast<uint32_t>(before.bytes.size()), dev);
  std::printf("RX9 SendConfiguration(%zu bytes) -> %d\n", before.bytes.size(), restored);
  // The upload is checked as the camera received it, part by part, against the host's backup
  // rather than against the camera's original bytes.
  for (const camsim::RestoreUpload& u : configCgi->Uploads()) {
    for (const camsim::FormPart& part : u.parts)
      std::printf("  camera got a form part \"%s\", file \"%s\", %s, %zu bytes%s\n",
                  part.name.c_str(), part.fileName.c_str(), part.type.c_str(), part.bytes.size(),
                  part.bytes == before.bytes ? ", the backup byte for byte" : ", NOT the backup");
  }

  // Goes through the same path as the first backup, so the two hashes can be compared directly in
  // the output.
  const Backup after = BackUp(cam, dev);
  std::printf("RX9 GetConfiguration after the restore -> %d: %zu bytes under the new hash \"%s\" "
              "(a connected camera's poll reports it through ConfigChangedClbk)\n",
              after.result, after.bytes.size(), after.hash.c_str());
  // Quit comes first so that the plug-in can finish with the device while the camera still
  // answers.
  cam.Quit(dev);
  sim->Stop();
  std::printf("RX9 configuration camera Quit\n");
}

int RunConfigDemo(const char* path) {
  return RunDemoPart(path, [](const testhost::PluginLibrary& plugin,
                              const testhost::CamExports& cam, const testhost::FakeModuleHost&) {
    DemoConfiguration(plugin, cam);
  });
}

}  // namespace example
