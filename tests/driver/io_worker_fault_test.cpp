// The shared I/O worker under faults inside a real completion handler of the
// loaded plug-in: the talk-back probe's reply buffer, allocated on the worker
// once the DESCRIBE is written, is made to fail (std::bad_alloc) or to stall.
// Other cameras' work, and the next connects of the same camera, must not
// hang a host thread on the worker.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "NCCommon.h"
#include "alloc_fault.h"
#include "camsim/talk_sink.h"
#include "driver_host.h"
#include "talk_camera.h"

using drivertest::DriverPlugin;
using drivertest::TalkCamera;
using drivertest::TurnOnWhenAvailable;
using testhost::DevHandle;

namespace {

// The probe's reply buffer, allocated by the handler of the DESCRIBE write.
constexpr std::size_t kDescribeReplyBytes = 1500;

// Runs fn on a thread of its own and waits up to timeoutMs for it; a call
// that hangs is left behind (the test has failed then).
template <typename Fn>
bool ReturnsWithin(int timeoutMs, Fn fn) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> returned = done->get_future();
  std::thread([done, fn] {
    fn();
    done->set_value();
  }).detach();
  return returned.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
}

}  // namespace

// A handler that throws loses only its own work: the camera's next
// first-stream connect probes again and talk-back works.
TEST(IoWorkerFault, AHandlerThatThrowsLeavesTheWorkerRunning) {
  DriverPlugin p;
  TalkCamera cam(camsim::DescribeReply(camsim::TalkSdp(5080, "PCMU/8000")));
  camsim::TalkSink sink(cam.address(), 5080);
  const DevHandle dev = p.Create(0, cam.address(), cam.sim->port(0));
  allocfault::Arm(kDescribeReplyBytes, allocfault::Mode::Throw);
  EXPECT_EQ(p.cam.Connect(dev, 0), NC_SUCCESSFUL);
  ASSERT_TRUE(allocfault::WaitFired(5000)) << "the probe's handler allocated its buffer";
  EXPECT_EQ(p.cam.Disconnect(dev, 0), NC_SUCCESSFUL);
  ASSERT_TRUE(ReturnsWithin(10000, [&] { EXPECT_EQ(p.cam.Connect(dev, 0), NC_SUCCESSFUL); }))
      << "the second connect's probe waits for a worker that is gone";
  TalkInfo info{};
  EXPECT_EQ(TurnOnWhenAvailable(p, dev, &info), NC_SUCCESSFUL);
  EXPECT_EQ(info.codec, 0x10);
  EXPECT_TRUE(sink.WaitForBytes(0, camsim::TalkSink::kHeaderBytes, 3000));
  p.cam.Quit(dev);
}

// A worker held up inside one camera's handler keeps no host thread of
// another camera for ever: its connect (the talk-back probe and the
// connection monitor wait for the worker) and its Quit return in bounded
// time, and the handlers still queued for the destroyed camera never reach
// it.  Released, the worker finishes the first camera's probe and serves
// new cameras.
TEST(IoWorkerFault, AStalledWorkerHoldsNoHostThreadForEver) {
  struct ReleaseAtEnd {
    ~ReleaseAtEnd() { allocfault::Release(); }
  } releaseAtEnd;
  DriverPlugin p;
  TalkCamera first(camsim::DescribeReply(camsim::TalkSdp(5082, "PCMU/8000")));
  camsim::TalkSink firstSink(first.address(), 5082);
  const DevHandle a = p.Create(0, first.address(), first.sim->port(0));
  allocfault::Arm(kDescribeReplyBytes, allocfault::Mode::Block);
  EXPECT_EQ(p.cam.Connect(a, 0), NC_SUCCESSFUL);
  ASSERT_TRUE(allocfault::WaitFired(5000)) << "the worker is held inside the probe's handler";

  {
    TalkCamera other(camsim::DescribeReply(camsim::TalkSdp(5084, "PCMU/8000")));
    const DevHandle b = p.Create(0, other.address(), other.sim->port(0));
    EXPECT_TRUE(ReturnsWithin(20000, [&] { EXPECT_EQ(p.cam.Connect(b, 0), NC_SUCCESSFUL); }))
        << "a connect waits for the held worker without end";
    EXPECT_TRUE(ReturnsWithin(20000, [&] { p.cam.Quit(b); }))
        << "Quit waits for the held worker without end";
  }

  allocfault::Release();
  TalkInfo info{};
  EXPECT_EQ(TurnOnWhenAvailable(p, a, &info), NC_SUCCESSFUL) << "the first probe finished";
  EXPECT_TRUE(firstSink.WaitForBytes(0, camsim::TalkSink::kHeaderBytes, 3000));
  p.cam.Quit(a);

  TalkCamera later(camsim::DescribeReply(camsim::TalkSdp(5086, "PCMA/8000")));
  camsim::TalkSink laterSink(later.address(), 5086);
  const DevHandle c = p.Create(0, later.address(), later.sim->port(0));
  EXPECT_EQ(p.cam.Connect(c, 0), NC_SUCCESSFUL);
  EXPECT_EQ(TurnOnWhenAvailable(p, c, &info), NC_SUCCESSFUL);
  EXPECT_EQ(info.codec, 0x20);
  EXPECT_TRUE(laterSink.WaitForBytes(0, camsim::TalkSink::kHeaderBytes, 3000));
  p.cam.Quit(c);
}
