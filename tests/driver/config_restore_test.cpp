// Configuration restore through the loaded plug-in with libcurl against a
// simulated camera's restore CGI: the form exactly as the camera received it,
// the results of the camera's replies, the port rule of the joined URLs, no
// redirect followed, and a restored configuration that the poll's hash check
// reports as changed and the next backup hands out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NCCommon.h"
#include "camsim/velmora_config_cgi.h"
#include "driver_host.h"
#include "event_camera.h"
#include "proxy_environment.h"

using drivertest::DriverPlugin;
using drivertest::SimCamera;
using testhost::DevHandle;

namespace {

constexpr const char* kRestorePath = camsim::VelmoraConfigCgi::kRestorePath;

// Bytes that a form must carry untouched: NULs, line ends, text like a
// boundary and high bytes.
std::string Saved(size_t size) {
  static const char kStart[] = "saved\0\r\n--------------------------x\r\n\r\n\xff";
  std::string s(kStart, sizeof kStart - 1);
  for (size_t i = 0; s.size() < size; ++i) s += static_cast<char>(i * 13 + 5);
  return s.substr(0, size);
}

int32_t Send(const DriverPlugin& p, const std::string& bytes, DevHandle dev) {
  return p.cam.SendConfiguration(reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<uint32_t>(bytes.size()), dev);
}

// The camera's current configuration as a backup under its current hash.
std::string Backup(const DriverPlugin& p, DevHandle dev) {
  std::vector<uint8_t> buffer(4096);
  uint32_t length = 0;
  char hash[64] = "";
  EXPECT_EQ(p.cam.GetConfiguration(buffer.data(), 4096, &length, nullptr, hash, 64, dev),
            NC_SUCCESSFUL);
  return std::string(reinterpret_cast<char*>(buffer.data()), length);
}

// The one restore request the camera received, and the form it carried.
void ExpectRestoreForm(const camsim::Camera& sim, const camsim::VelmoraConfigCgi& config,
                       const std::string& bytes) {
  std::vector<camsim::Request> posts;
  for (const auto& r : sim.Requests())
    if (r.Path() == kRestorePath) posts.push_back(r);
  ASSERT_EQ(posts.size(), 1u);
  const camsim::Request& r = posts[0];
  EXPECT_EQ(r.method + " " + r.target, std::string("POST ") + kRestorePath);
  EXPECT_EQ(r.Header("Authorization"), "Basic YWRtaW46c2VjcmV0");
  EXPECT_EQ(r.Header("Accept"), "text/html, application/xhtml+xml, */*");
  EXPECT_EQ(r.HeaderCount("Expect"), 0u) << "no 100-continue announced";
  EXPECT_EQ(r.Header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);

  const auto uploads = config.Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_TRUE(uploads[0].wellFormed) << uploads[0].problem;
  ASSERT_EQ(uploads[0].parts.size(), 1u);
  const camsim::FormPart& part = uploads[0].parts[0];
  EXPECT_EQ(part.name, "filename");
  EXPECT_TRUE(part.hasFileName);
  EXPECT_EQ(part.fileName, "config_file.bin");
  EXPECT_EQ(part.type, "application/octet-stream");
  EXPECT_EQ(part.bytes, bytes);
}

struct RestoreCase {
  const char* name;
  std::vector<camsim::Reply> replies;  // none: the camera takes the file
  size_t size;
  int32_t result;
};

}  // namespace

TEST(ConfigRestore, TheFormAsReceivedAndTheResultOfEachReply) {
  const std::vector<RestoreCase> cases = {
      {"the camera takes the file", {}, 5000, NC_SUCCESSFUL},
      {"an empty file", {}, 0, NC_SUCCESSFUL},
      {"a larger file", {}, 300000, NC_SUCCESSFUL},
      {"204 with an empty body", {camsim::Reply::Http(204, "")}, 100, NC_SUCCESSFUL},
      {"2xx saying the file is invalid",
       {camsim::Reply::Http(200, "Error: Invalid File\n")}, 100, NC_INVALID_DATA},
      {"another letter case is no refusal", {camsim::Reply::Http(200, "invalid file\n")}, 100,
       NC_SUCCESSFUL},
      {"500", {camsim::Reply::Http(500, "")}, 100, 401},
      {"401", {camsim::Reply::Http(401, "")}, 100, 401},
      {"404 saying OK", {camsim::Reply::Http(404, "OK\n")}, 100, 401},
      {"a reset connection", {camsim::Reply::ResetConnection()}, 100, NC_INVALID_DATA},
      {"a reply body without end is cut off",
       {camsim::Reply::Http(200, std::string(3u << 20, 'x'))}, 100, NC_INVALID_DATA},
  };
  DriverPlugin p;
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    SimCamera sim(camsim::Kv7CameraState(), camsim::AuthMode::Basic);
    auto config = camsim::VelmoraConfigCgi::Install(*sim.server, sim.cgi, "old");
    if (!c.replies.empty()) config->SetRestoreReplies(c.replies);
    const DevHandle dev = p.Create(0, sim.address(), sim.port());
    const std::string bytes = Saved(c.size);
    EXPECT_EQ(Send(p, bytes, dev), c.result);
    ExpectRestoreForm(*sim.server, *config, bytes);
    EXPECT_EQ(config->Configuration(), c.replies.empty() ? bytes : "old");
    p.cam.Quit(dev);
  }
}

// A null buffer is no configuration, whatever its length says: refused, and
// nothing goes to the camera.
TEST(ConfigRestore, ANullBufferIsRefusedAndNothingSent) {
  DriverPlugin p;
  SimCamera sim(camsim::Kv7CameraState(), camsim::AuthMode::Basic);
  auto config = camsim::VelmoraConfigCgi::Install(*sim.server, sim.cgi, "old");
  const DevHandle dev = p.Create(0, sim.address(), sim.port());
  for (uint32_t length : {0u, 10u}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(p.cam.SendConfiguration(nullptr, length, dev), NC_INVALID_DATA);
  }
  p.cam.Quit(dev);
  EXPECT_EQ(sim.server->ConnectionCount(), 0u);
  EXPECT_EQ(config->Configuration(), "old");
}

// A redirect is an answer that is not 2xx: nothing is sent where it points,
// so the credentials never leave for another host.
TEST(ConfigRestore, ARedirectIsNotFollowed) {
  DriverPlugin p;
  SimCamera elsewhere(camsim::Kv7CameraState(), camsim::AuthMode::None);
  for (int status : {301, 302, 307}) {
    SCOPED_TRACE(status);
    SimCamera sim(camsim::Kv7CameraState(), camsim::AuthMode::Basic);
    auto config = camsim::VelmoraConfigCgi::Install(*sim.server, sim.cgi, "old");
    config->SetRestoreReplies({camsim::Reply::Http(
        status, "", {{"Location", elsewhere.server->BaseUrl() + kRestorePath}})});
    const DevHandle dev = p.Create(0, sim.address(), sim.port());
    EXPECT_EQ(Send(p, Saved(64), dev), 401);
    EXPECT_EQ(config->Uploads().size(), 1u);
    EXPECT_EQ(elsewhere.server->ConnectionCount(), 0u);
    p.cam.Quit(dev);
  }
}

// The hash request fills its port in whenever there is one; the joined
// backup and restore URLs leave port 80 out; port 0 reaches 80 for all.
TEST(ConfigRestore, EveryRequestGoesToTheDevicesPort) {
  camsim::CameraConfig cfg;
  cfg.ports = {0, 80};
  cfg.auth.mode = camsim::AuthMode::Basic;
  cfg.auth.user = drivertest::kUser;
  cfg.auth.password = drivertest::kPassword;
  auto sim = camsim::Camera::Start(cfg);
  auto cgi = camsim::VelmoraCgi::Install(*sim, camsim::Kv7CameraState());
  auto config = camsim::VelmoraConfigCgi::Install(*sim, cgi, "configuration");
  DriverPlugin p;
  struct {
    uint16_t devicePort;
    uint16_t reached;
    std::string host;
  } cases[] = {
      {sim->port(0), sim->port(0), sim->address() + ":" + std::to_string(sim->port(0))},
      {80, 80, sim->address()},
      {0, 80, sim->address()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.devicePort);
    sim->ClearRecords();
    const DevHandle dev = p.Create(0, sim->address(), c.devicePort);
    EXPECT_EQ(Backup(p, dev), "configuration");
    EXPECT_EQ(Send(p, "configuration", dev), NC_SUCCESSFUL);
    const auto requests = sim->Requests();
    ASSERT_EQ(requests.size(), 3u);  // hash, backup, restore
    for (const auto& r : requests) EXPECT_EQ(r.localPort, c.reached) << r.target;
    EXPECT_EQ(requests[2].Path(), kRestorePath);
    EXPECT_EQ(requests[2].Header("Host"), c.host);
    p.cam.Quit(dev);
  }
  sim->Stop();
}

// The hash, the backup and the restore go to the camera itself, whatever
// proxy the environment names.
using ConfigBesideAProxy = drivertest::PluginBesideAProxy;

TEST_F(ConfigBesideAProxy, HashBackupAndRestoreReachTheCamera) {
  ASSERT_FALSE(proxy.url().empty());
  SimCamera sim(camsim::Kv7CameraState(), camsim::AuthMode::Basic);
  auto config = camsim::VelmoraConfigCgi::Install(*sim.server, sim.cgi, "configuration");
  const DevHandle dev = plugin.Create(0, sim.address(), sim.port());
  EXPECT_EQ(Backup(plugin, dev), "configuration");
  const std::string restored = Saved(500);
  EXPECT_EQ(Send(plugin, restored, dev), NC_SUCCESSFUL);
  plugin.cam.Quit(dev);
  std::vector<std::string> paths;
  for (const auto& r : sim.server->Requests()) paths.push_back(r.Path());
  EXPECT_EQ(paths, (std::vector<std::string>{camsim::VelmoraCgi::kHashPath,
                                             camsim::VelmoraConfigCgi::kBackupPath,
                                             kRestorePath}));
  EXPECT_EQ(config->Configuration(), restored);
  EXPECT_EQ(proxy.Connections(), 0u);
}

// The poll's hash check after a restore reports the camera's new hash to the
// host, and a backup then hands out the restored bytes under that hash.
TEST(ConfigRestore, ARestoredConfigurationIsReportedAsChangedAndBacksUp) {
  drivertest::EventCamera c;
  auto config = camsim::VelmoraConfigCgi::Install(*c.sim.server, c.sim.cgi, "before");
  c.Connect();
  EXPECT_EQ(c.rec.Count(testhost::HostKind::ConfigChanged), 0u);
  const std::string restored = Saved(2000);
  ASSERT_EQ(Send(c.p, restored, c.dev), NC_SUCCESSFUL);
  const std::string newHash = c.sim.cgi->ConfigHash();
  ASSERT_NE(newHash, camsim::Kv7CameraState().configHash);

  c.Poll({drivertest::kFiller}, drivertest::kStartTime + 5 * drivertest::kSecond);
  const auto reports = c.rec.EventsOf(testhost::HostKind::ConfigChanged);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text, newHash);

  std::vector<uint8_t> buffer(4096);
  uint32_t length = 0;
  char hash[64] = "";
  EXPECT_EQ(c.p.cam.GetConfiguration(buffer.data(), 4096, &length, nullptr, hash, 64, c.dev),
            NC_SUCCESSFUL);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), length), restored);
  EXPECT_EQ(hash, newHash);
  c.Quit();
}
