// Connecting a camera of either family through the loaded plug-in: the
// identity read of the first stream and what the host sees of it, the error
// codes and time limits of a camera that fails, the connect-time
// configuration-hash check, and the key-frame request.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "NCCommon.h"
#include "driver_host.h"
#include "host_recorder.h"

using drivertest::DescriptionJson;
using drivertest::DeviceInfo;
using drivertest::DriverPlugin;
using drivertest::SimCamera;

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kParamTarget = "/cgi-bin/admin/param.cgi?action=list";

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct ConnectOutcome {
  int32_t result = -1;
  int64_t elapsedMs = 0;
  DeviceInfo info;
};

// Creates a device for the camera, connects stream 0, reads what the host
// would see, and gives the device back.
ConnectOutcome ConnectOnce(const DriverPlugin& p, int family, const std::string& host,
                           uint16_t port, const char* password = drivertest::kPassword) {
  testhost::DevHandle dev = p.Create(family, host, port, drivertest::kUser, password);
  ConnectOutcome out;
  const auto start = Clock::now();
  out.result = p.cam.Connect(dev, 0);
  out.elapsedMs = MsSince(start);
  out.info = p.Info(dev);
  p.cam.Quit(dev);
  return out;
}

camsim::VelmoraState WithParams(camsim::VelmoraState s, const camsim::ParamList& set,
                                const std::vector<std::string>& remove = {}) {
  for (const auto& r : remove) {
    for (auto it = s.params.begin(); it != s.params.end();)
      it = it->first == r ? s.params.erase(it) : it + 1;
  }
  for (const auto& kv : set) {
    bool found = false;
    for (auto& p : s.params) {
      if (p.first == kv.first) {
        p.second = kv.second;
        found = true;
      }
    }
    if (!found) s.params.push_back(kv);
  }
  return s;
}

struct IdentityCase {
  const char* name;
  camsim::VelmoraState state;
  camsim::AuthMode auth;
  const char* password;
  int32_t result;
  std::string model, firmware, serial, info;
};

}  // namespace

// Every case is its own camera and device, connected at the same time: the
// KV7 family's parameter request waits a second before it reads.
TEST(CameraConnect, IdentityReachesTheHostThroughGetDeviceInformation) {
  using camsim::AuthMode;
  const std::string kv7Mac = "00:1A:2B:3C:4D:5E";
  const std::vector<IdentityCase> cases = {
      {"two-name row under its first name: canonical name, ids 1/2, prefix cut",
       camsim::Kv7CameraState(), AuthMode::Digest, drivertest::kPassword, NC_SUCCESSFUL,
       "KV7-2110 Bullet", "4.12.3", "KV7A0012345", DescriptionJson(kv7Mac, "1", "2", "kv7-lobby")},
      {"Basic camera, one-name row kept as read",
       WithParams(camsim::Kv7CameraState(), {{"root.Brand.ProdShortName", "KV7-8400PX"}}),
       AuthMode::Basic, drivertest::kPassword, NC_SUCCESSFUL, "KV7-8400PX", "4.12.3",
       "KV7A0012345", DescriptionJson(kv7Mac, "1", "9", "kv7-lobby")},
      {"RX9 name on a KV7 camera: ids 1/1, name as read",
       WithParams(camsim::Kv7CameraState(), {{"root.Brand.ProdShortName", "RX9-1400W"},
                                             {"root.Properties.Firmware.Version", "RX9_2.0"}}),
       AuthMode::None, drivertest::kPassword, NC_SUCCESSFUL, "RX9-1400W", "2.0", "KV7A0012345",
       DescriptionJson(kv7Mac, "1", "1", "kv7-lobby")},
      {"no product name, placeholder serial: ids -1, serial is the MAC",
       WithParams(camsim::Kv7CameraState(), {{"root.Properties.System.SerialNumber", "DR0000A001"}},
                  {"root.Brand.ProdShortName"}),
       AuthMode::Digest, drivertest::kPassword, NC_SUCCESSFUL, "", "4.12.3", kv7Mac,
       DescriptionJson(kv7Mac, "-1", "-1", "kv7-lobby")},
      {"camera text that would forge members is escaped; a closing CR is dropped",
       WithParams(camsim::Kv7CameraState(),
                  {{"root.Network.HostName", "lobby\",\"ModelId\":\"9"},
                   {"root.Network.eth0.MACAddress", "AA:BB\r"}},
                  {"root.Properties.System.SerialNumber"}),
       AuthMode::Digest, drivertest::kPassword, NC_SUCCESSFUL, "KV7-2110 Bullet", "4.12.3",
       "AA:BB\r", DescriptionJson("AA:BB", "1", "2", "lobby\\\",\\\"ModelId\\\":\\\"9")},
      {"two-name row under its second name",
       WithParams(camsim::Kv7CameraState(), {{"root.Brand.ProdShortName", "KV7-2120 Dome"}}),
       AuthMode::Digest, drivertest::kPassword, NC_SUCCESSFUL, "KV7-2120 Dome", "4.12.3",
       "KV7A0012345", DescriptionJson(kv7Mac, "1", "3", "kv7-lobby")},
      {"a name that ends in a carriage return matches no row",
       WithParams(camsim::Kv7CameraState(), {{"root.Brand.ProdShortName", "KV7-2110\r"}}),
       AuthMode::Digest, drivertest::kPassword, NC_SUCCESSFUL, "KV7-2110\r", "4.12.3",
       "KV7A0012345", DescriptionJson(kv7Mac, "1", "1", "kv7-lobby")},
      {"firmware without a family prefix is kept as read",
       WithParams(camsim::Kv7CameraState(), {{"root.Properties.Firmware.Version", "v7.0_KV7_1"}}),
       AuthMode::Digest, drivertest::kPassword, NC_SUCCESSFUL, "KV7-2110 Bullet", "v7.0_KV7_1",
       "KV7A0012345", DescriptionJson(kv7Mac, "1", "2", "kv7-lobby")},
      {"neither MAC nor host name read: empty members",
       WithParams(camsim::Kv7CameraState(), {},
                  {"root.Network.HostName", "root.Network.eth0.MACAddress"}),
       AuthMode::Digest, drivertest::kPassword, NC_SUCCESSFUL, "KV7-2110 Bullet", "4.12.3",
       "KV7A0012345", DescriptionJson("", "1", "2", "")},
      {"wrong password", camsim::Kv7CameraState(), AuthMode::Digest, "wrong",
       NC_WRONG_CREDENTIALS, "", "", "", ""},
      {"wrong password, Basic", camsim::Kv7CameraState(), AuthMode::Basic, "wrong",
       NC_WRONG_CREDENTIALS, "", "", "", ""},
      {"parameter error page", camsim::VelmoraState{}, AuthMode::None, drivertest::kPassword,
       NC_COMMUNICATION_ERROR, "", "", "", ""},
  };

  DriverPlugin p;
  std::vector<std::unique_ptr<SimCamera>> sims;
  std::vector<std::future<ConnectOutcome>> outcomes;
  for (const IdentityCase& c : cases) {
    sims.push_back(std::make_unique<SimCamera>(c.state, c.auth));
    outcomes.push_back(std::async(std::launch::async, ConnectOnce, std::cref(p), 0,
                                  sims.back()->address(), sims.back()->port(), c.password));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const IdentityCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const ConnectOutcome out = outcomes[i].get();
    EXPECT_EQ(out.result, c.result);
    EXPECT_GE(out.elapsedMs, 1000) << "the KV7 family waits a second for its parameter list";
    EXPECT_EQ(out.info.result, NC_SUCCESSFUL);
    EXPECT_EQ(out.info.vendor, "Orvilant") << "set before the request, also on failure";
    EXPECT_EQ(out.info.model, c.model);
    EXPECT_EQ(out.info.firmware, c.firmware);
    EXPECT_EQ(out.info.serial, c.serial);
    EXPECT_EQ(out.info.info, c.info);
  }
}

TEST(CameraConnect, Rx9FamilyWaitsTenSecondsAndUsesItsOwnModelRows) {
  DriverPlugin p;
  // Without authorization, so that the pause is paid once (a Digest camera
  // makes the probe and the retry each wait).
  SimCamera rx9(camsim::Rx9CameraState(), camsim::AuthMode::None);
  SimCamera kv7NameOnRx9(
      WithParams(camsim::Rx9CameraState(), {{"root.Brand.ProdShortName", "KV7-2110"}}),
      camsim::AuthMode::Basic);
  auto a = std::async(std::launch::async, ConnectOnce, std::cref(p), 1, rx9.address(), rx9.port(),
                      drivertest::kPassword);
  auto b = std::async(std::launch::async, ConnectOnce, std::cref(p), 1, kv7NameOnRx9.address(),
                      kv7NameOnRx9.port(), drivertest::kPassword);
  const ConnectOutcome ra = a.get();
  const ConnectOutcome rb = b.get();
  const std::string mac = "00:1A:2B:3C:4D:9F";
  EXPECT_EQ(ra.result, NC_SUCCESSFUL);
  EXPECT_GE(ra.elapsedMs, 10000);
  EXPECT_LT(ra.elapsedMs, 12000);
  EXPECT_EQ(ra.info.model, "RX9-1400W");
  EXPECT_EQ(ra.info.firmware, "2.0.7");
  EXPECT_EQ(ra.info.info, DescriptionJson(mac, "2", "3", "rx9-yard"));
  EXPECT_EQ(rb.result, NC_SUCCESSFUL);
  EXPECT_EQ(rb.info.model, "KV7-2110") << "no KV7 rows on an RX9 camera";
  EXPECT_EQ(rb.info.info, DescriptionJson(mac, "1", "1", "rx9-yard"));
}

// A camera that fails during the identity read: the code the host gets, and
// that its thread is back within the read's own limits (1 s pause, 15 s per wait).
TEST(CameraConnect, FailingCamerasGiveTheirCodeWithinTheTimeLimits) {
  struct FailCase {
    const char* name;
    camsim::Reply reply;  // of the parameter list
    int32_t result;
    std::string model, firmware;
    int64_t maxMs;
  };
  const std::vector<FailCase> cases = {
      {"reset before any byte", camsim::Reply::ResetConnection(), NC_COMMUNICATION_ERROR, "", "",
       3000},
      {"closes before the first byte", camsim::Reply::Raw("HTTP/1.0 200 OK\r\n\r\n").CloseAfter(0),
       NC_COMMUNICATION_ERROR, "", "", 3000},
      // Bytes that are no reply at all still make a reply: nothing of the
      // identity is in them, and the camera counts as answering.
      {"garbage", camsim::Reply::Raw(std::string("\x01\xff garbage \0\n==\n", 16)), NC_SUCCESSFUL,
       "", "", 3000},
      {"closes in the middle of a line",
       camsim::Reply::Raw("HTTP/1.0 200 OK\r\n\r\nroot.Brand.ProdShortName=KV7-2110\n"
                          "root.Properties.Firmware.Version=KV7_4."),
       NC_SUCCESSFUL, "KV7-2110 Bullet", "", 3000},
      {"404 page", camsim::Reply::Http(404, "<html>404 Not Found</html>"), NC_COMMUNICATION_ERROR,
       "", "", 3000},
      {"401 and 404 in one reply: the 404 wins",
       camsim::Reply::Raw("HTTP/1.0 401 Unauthorized\r\n\r\n<html>404 Not Found</html>"),
       NC_COMMUNICATION_ERROR, "", "", 3000},
  };
  DriverPlugin p;
  std::vector<std::unique_ptr<SimCamera>> sims;
  std::vector<std::future<ConnectOutcome>> outcomes;
  for (const FailCase& c : cases) {
    sims.push_back(std::make_unique<SimCamera>(camsim::Kv7CameraState(), camsim::AuthMode::None));
    sims.back()->server->SetReply(kParamTarget, c.reply);
    outcomes.push_back(std::async(std::launch::async, ConnectOnce, std::cref(p), 0,
                                  sims.back()->address(), sims.back()->port(),
                                  drivertest::kPassword));
  }
  // Nobody listening at all.
  std::string goneAddress;
  uint16_t gonePort = 0;
  {
    SimCamera gone(camsim::Kv7CameraState());
    goneAddress = gone.address();
    gonePort = gone.port();
  }
  const ConnectOutcome refused = ConnectOnce(p, 0, goneAddress, gonePort);
  EXPECT_EQ(refused.result, NC_COMMUNICATION_ERROR);
  EXPECT_LT(refused.elapsedMs, 3000);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const ConnectOutcome out = outcomes[i].get();
    EXPECT_EQ(out.result, cases[i].result);
    EXPECT_LT(out.elapsedMs, cases[i].maxMs);
    EXPECT_EQ(out.info.vendor, "Orvilant");
    EXPECT_EQ(out.info.model, cases[i].model);
    EXPECT_EQ(out.info.firmware, cases[i].firmware);
  }
}

TEST(CameraConnect, SilentCameraFailsAfterTheReadTimeout) {
  DriverPlugin p;
  SimCamera silent(camsim::Kv7CameraState(), camsim::AuthMode::None);
  silent.server->SetReply(kParamTarget, camsim::Reply::NeverAnswer());
  const ConnectOutcome out = ConnectOnce(p, 0, silent.address(), silent.port());
  EXPECT_EQ(out.result, NC_COMMUNICATION_ERROR);
  EXPECT_GE(out.elapsedMs, 15000);
  EXPECT_LT(out.elapsedMs, 1000 + 15000 + 2000);
}

// Counted from construction, the sixth first-stream connect whose identity
// read worked asks for the configuration hash and reports it; a failed one
// does not count, the seventh asks nothing and the seventeenth asks again,
// reporting nothing since the hash is the one it has.  Streams after the
// first read nothing.  (Seventeen connects: the family's one-second pause
// before each identity read makes this test take as many seconds.)
TEST(CameraConnect, FirstStreamStepsAndTheConnectTimeHashCheck) {
  DriverPlugin p;
  SimCamera sim(camsim::Kv7CameraState(), camsim::AuthMode::None);
  sim.server->SetReplies(kParamTarget,
                         {camsim::Reply::Http(401, "401 Unauthorized"),
                          camsim::Reply::Http(200, sim.cgi->ListText())});
  testhost::DevHandle dev = p.Create(0, sim.address(), sim.port());
  testhost::HostRecorder host;
  host.RegisterAll(p.cam, dev);

  EXPECT_EQ(p.cam.Connect(dev, 0), NC_WRONG_CREDENTIALS);
  EXPECT_EQ(p.cam.IsConnected(dev, 0), 0);
  const char* hashPath = camsim::VelmoraCgi::kHashPath;
  for (int connect = 1; connect <= 17; ++connect) {
    SCOPED_TRACE(connect);
    ASSERT_EQ(p.cam.Connect(dev, 0), NC_SUCCESSFUL);
    if (connect == 1) {
      // A second stream while the first is connected: no identity read.
      const size_t reads = sim.RequestsFor(camsim::VelmoraCgi::kParamPath);
      EXPECT_EQ(p.cam.Connect(dev, 1), NC_SUCCESSFUL);
      EXPECT_EQ(sim.RequestsFor(camsim::VelmoraCgi::kParamPath), reads);
      EXPECT_EQ(p.cam.Disconnect(dev, 1), NC_SUCCESSFUL);
    }
    EXPECT_EQ(sim.RequestsFor(hashPath), connect < 6 ? 0u : connect < 17 ? 1u : 2u);
    EXPECT_EQ(p.cam.Disconnect(dev, 0), NC_SUCCESSFUL);
  }
  const auto reports = host.EventsOf(testhost::HostKind::ConfigChanged);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text, "0a1b2c3d4e5f");
  // A bad index with nothing connected: the base's answer, and still the
  // last-stream steps (nothing to see here but that it returns).
  EXPECT_EQ(p.cam.Disconnect(dev, 4), NC_INVALID_DATA);
  p.cam.Quit(dev);
}

TEST(CameraConnect, ForceKeyFrameRestartsTheStreamWhateverTheIndex) {
  DriverPlugin p;
  SimCamera sim(camsim::Kv7CameraState());
  testhost::DevHandle dev = p.Create(0, sim.address(), sim.port());
  for (uint32_t index : {0u, 3u, 9u}) EXPECT_EQ(p.cam.ForceKeyFrame(dev, index), NC_SUCCESSFUL);
  EXPECT_EQ(sim.cgi->restartCount(), 3);
  // The same request each time: the index is no part of it.
  std::vector<std::string> targets;
  for (const camsim::Request& r : sim.server->Requests())
    if (r.authorized && r.Path() == camsim::VelmoraCgi::kRestartPath) targets.push_back(r.target);
  EXPECT_EQ(targets, std::vector<std::string>(3, camsim::VelmoraCgi::kRestartPath));
  sim.server->Stop();
  EXPECT_EQ(p.cam.ForceKeyFrame(dev, 0), NC_COMMUNICATION_ERROR);
  p.cam.Quit(dev);
}
