// Values of a camera that a host thread writes while other threads read
// them: the camera's address, which Connect resolves again while the poll
// thread builds its event-stream URL from it, and the device information,
// which the identity read of Connect replaces while the host copies it out.
// The races themselves are ThreadSanitizer's to find; the tests make them
// happen and check what the host and the cameras see.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NCCommon.h"
#include "driver_host.h"
#include "fake_protocol_module.h"

using drivertest::DeviceInfo;
using drivertest::DriverPlugin;
using drivertest::SimCamera;
using drivertest::StreamingSimCamera;

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kMovingName = "nc-moving-camera.test";
constexpr int kWaitMs = 10000;

// Waits, a bounded time, until pred holds.
template <typename Pred>
bool WaitUntil(Pred pred) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Points the name at an address in the run's own hosts file (rewritten in
// place: the file is the one mounted over /etc/hosts).
void MoveName(const char* hostsFile, const std::string& address) {
  std::ofstream out(hostsFile, std::ios::trunc);
  out << "127.0.0.1 localhost\n" << address << " " << kMovingName << "\n";
}

void ConfigureStreams(const DriverPlugin& p, testhost::DevHandle dev, uint32_t streams) {
  p.cam.SetMotionEnabled(1, dev);
  for (uint32_t i = 0; i < streams; ++i) {
    p.cam.SetCodec(6, i, dev);
    p.cam.SetProtocol("RTSP", i, dev);
    p.cam.SetAddInfo(static_cast<int32_t>(i), i, dev);
    p.cam.SetResolution("1920x1080", i, dev);
  }
}

// The host name moves to another camera between the Connects of two streams,
// while the poll thread of the first one reads its event stream: the address
// the host reads, the streams rebuilt by that Connect and the next CGI
// request all belong to the new camera.
TEST(CameraSharedState, AddressMovesBetweenTwoConnectsWhileThePollReadsEvents) {
  const char* hostsFile = std::getenv("NC_TEST_HOSTS_FILE");
  if (hostsFile == nullptr) GTEST_SKIP() << "no hosts file of this run (no mount namespace)";
  DriverPlugin p;
  testhost::FakeModuleHost modules;
  modules.Install(p.cam.SetProtInt);
  StreamingSimCamera first;
  // Another loopback address, the same port.
  camsim::CameraConfig secondConfig;
  secondConfig.ports = {first.server->port()};
  StreamingSimCamera second(secondConfig);
  ASSERT_NE(first.server->address(), second.server->address());

  MoveName(hostsFile, first.server->address());
  testhost::DevHandle dev = p.Create(0, kMovingName, first.server->port());
  EXPECT_EQ(std::string(p.cam.GetIPAddr(dev)), first.server->address());
  ConfigureStreams(p, dev, 2);
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  ASSERT_EQ(p.cam.Connect(dev, 0), NC_SUCCESSFUL);
  ASSERT_TRUE(WaitUntil([&] { return first.events->streamsOpened() >= 1; }));
  // Not a wait for anything: the poll thread goes on building its stream URL
  // from the address once a second, and the polls it makes now, which this
  // thread does not observe, are the ones the Connect below races with.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  MoveName(hostsFile, second.server->address());
  ASSERT_EQ(p.cam.Connect(dev, 1), NC_SUCCESSFUL);
  EXPECT_EQ(std::string(p.cam.GetIPAddr(dev)), second.server->address());
  uint32_t secondAddr = 0;
  ASSERT_EQ(inet_pton(AF_INET, second.server->address().c_str(), &secondAddr), 1);
  EXPECT_EQ(p.cam.GetIP(dev), secondAddr);
  const auto stream = modules.InstanceForStream(1);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->creation().ipAddress, secondAddr);
  EXPECT_NE(stream->creation().url.find("//" + second.server->address() + "/"), std::string::npos)
      << stream->creation().url;

  // The requests made from now on go where the name now points.
  EXPECT_EQ(p.cam.SetAuxValue(0, 1, dev), NC_SUCCESSFUL);
  EXPECT_EQ(second.events->OutputActions(), std::vector<std::string>{"1:/"});
  EXPECT_TRUE(first.events->OutputActions().empty());
  p.cam.Quit(dev);
}

// The host copies the device information while Connect's identity read
// replaces it: every copy is either the texts from before the read or the
// camera's.
TEST(CameraSharedState, DeviceInformationCopiedWhileTheIdentityReadReplacesIt) {
  DriverPlugin p;
  testhost::FakeModuleHost modules;
  modules.Install(p.cam.SetProtInt);
  SimCamera sim(camsim::Kv7CameraState(), camsim::AuthMode::Basic);
  testhost::DevHandle dev = p.Create(0, sim.address(), sim.port());
  ConfigureStreams(p, dev, 1);
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);

  std::atomic<bool> stop{false};
  std::atomic<int> copies{0};
  std::set<std::string> models;
  std::thread reader([&] {
    for (int i = 0; i < 10000000 && !stop.load(); ++i) {
      models.insert(p.Info(dev).model);
      ++copies;
      std::this_thread::yield();
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return copies.load() > 0; }));
  const int32_t connected = p.cam.Connect(dev, 0);
  const int copiesDuringConnect = copies.load();
  stop = true;
  reader.join();

  ASSERT_EQ(connected, NC_SUCCESSFUL);
  const DeviceInfo after = p.Info(dev);
  EXPECT_EQ(after.vendor, "Orvilant");
  EXPECT_FALSE(after.model.empty());
  EXPECT_GT(copiesDuringConnect, 1);
  for (const std::string& m : models) EXPECT_TRUE(m.empty() || m == after.model) << m;
  p.cam.Quit(dev);
}

}  // namespace
