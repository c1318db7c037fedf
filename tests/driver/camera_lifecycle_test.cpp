// Cameras created and destroyed from many host threads at once through the
// loaded plug-in: nothing crashes or leaks, and the shared I/O worker is
// gone after the last camera and back with the next one.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "driver_host.h"
#include "host_recorder.h"

using drivertest::DriverPlugin;

TEST(CameraLifecycle, FiftyCamerasFromEightThreadsAndTheWorkerFollowsTheLastOne) {
  DriverPlugin p;
  // One camera first, so that threads a runtime starts with the first
  // thread of the process (a sanitizer's, for one) are already there.
  p.cam.Quit(p.Create(0, "127.0.0.1", 80));
  const int idle = testhost::CountProcessThreads();

  constexpr int kThreads = 8;
  constexpr int kCameras = 50;
  std::atomic<int> next{0};
  std::atomic<int> created{0};
  std::vector<std::thread> hosts;
  for (int t = 0; t < kThreads; ++t) {
    hosts.emplace_back([&, t] {
      std::vector<testhost::DevHandle> mine;
      for (int i = next++; i < kCameras; i = next++) {
        mine.push_back(p.Create(i % 2, "127.0.0.1", static_cast<uint16_t>(1000 + i)));
        ++created;
        // Give some back while others are still being made.
        if (i % 3 == t % 3 && !mine.empty()) {
          p.cam.Quit(mine.back());
          mine.pop_back();
        }
      }
      for (auto dev : mine) p.cam.Quit(dev);
    });
  }
  for (auto& h : hosts) h.join();
  EXPECT_EQ(created.load(), kCameras);
  EXPECT_EQ(testhost::CountProcessThreads(), idle) << "the I/O worker ends with the last camera";

  testhost::DevHandle dev = p.Create(1, "127.0.0.1", 80);
  EXPECT_EQ(testhost::CountProcessThreads(), idle + 1) << "and the next camera starts it again";
  p.cam.Quit(dev);
  EXPECT_EQ(testhost::CountProcessThreads(), idle);
}
