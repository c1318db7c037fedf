// Exports whose work cannot start a thread, with the test program's fault
// point refusing every thread start of the plug-in: the host gets no
// device, or the failure answer, never an exception it cannot catch, and a
// poll thread that did not start leaves nothing behind.
#include <gtest/gtest.h>

#include "NCCommon.h"
#include "driver_host.h"
#include "thread_fault.h"

using drivertest::DriverPlugin;
using drivertest::SimCamera;

namespace {

// Disarms the fault point however the test ends, so that Quit and the
// plug-in's unload find their threads as usual.
struct DisarmAtEnd {
  ~DisarmAtEnd() { threadfault::Disarm(); }
};

}  // namespace

TEST(ExportFailures, NoThreadForTheIoWorkerOrThePollThread) {
  SimCamera sim(camsim::Kv7CameraState(), camsim::AuthMode::None);
  const std::string address = sim.address();
  DriverPlugin p;
  DisarmAtEnd disarm;

  threadfault::Arm();
  // The first camera starts the shared I/O worker.
  for (int family : {0, 1}) {
    EXPECT_EQ(p.createDevice[family](7, drivertest::kUser, drivertest::kPassword, sim.port(),
                                     address.c_str()),
              nullptr)
        << "family " << family;
  }
  EXPECT_GE(threadfault::Refused(), 2) << "the I/O worker's start asked the fault point";
  threadfault::Disarm();

  testhost::DevHandle dev = p.Create(0, address, sim.port());
  ASSERT_NE(dev, nullptr);
  const int refusedBefore = threadfault::Refused();
  threadfault::Arm();
  // The first stream's poll thread.
  EXPECT_EQ(p.cam.Connect(dev, 0), NC_INTERNAL_ERROR);
  threadfault::Disarm();
  EXPECT_GT(threadfault::Refused(), refusedBefore) << "the poll thread's start was refused";
  // Nothing of the failed connect is left: the next one is a first-stream
  // connect with a poll thread of its own, and Quit joins it.
  EXPECT_EQ(p.cam.Connect(dev, 0), NC_SUCCESSFUL);
  EXPECT_EQ(p.cam.Disconnect(dev, 0), NC_SUCCESSFUL);
  p.cam.Quit(dev);
}
