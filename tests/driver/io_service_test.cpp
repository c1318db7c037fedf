// The shared I/O service's user count and worker life.  These go straight to
// the service: no export shows the count or the worker.
#include "io_service.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

// Runs one handler on the service and waits for it (bounded).
bool HandlerRuns(CIoService& svc) {
  std::promise<std::thread::id> ran;
  auto done = ran.get_future();
  boost::asio::post(svc.Service(), [&ran] { ran.set_value(std::this_thread::get_id()); });
  if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return false;
  return done.get() != std::this_thread::get_id();
}

}  // namespace

TEST(IoService, CountsUsersAndRunsOneWorkerWhileAnyIsRegistered) {
  CIoService svc;
  EXPECT_FALSE(svc.WorkerRunning());
  EXPECT_EQ(svc.AddUser(), 1);
  EXPECT_TRUE(svc.WorkerRunning());
  EXPECT_EQ(svc.AddUser(), 2);
  EXPECT_EQ(svc.AddUser(), 3);
  // Nothing pending: the work guard keeps the worker in its loop.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(HandlerRuns(svc));
  EXPECT_EQ(svc.RemoveUser(), 2);
  EXPECT_TRUE(svc.WorkerRunning());
  EXPECT_EQ(svc.RemoveUser(), 1);
  EXPECT_EQ(svc.RemoveUser(), 0);
  // The last removal returns only once the worker has left the run loop.
  EXPECT_FALSE(svc.WorkerRunning());
}

TEST(IoService, RestartsForTheNextUserAndAsynchronousWorkRunsAgain) {
  CIoService svc;
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(svc.AddUser(), 1) << round;
    boost::asio::steady_timer timer(svc.Service(), std::chrono::milliseconds(5));
    std::promise<bool> fired;
    timer.async_wait([&](const boost::system::error_code& ec) { fired.set_value(!ec); });
    auto f = fired.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready) << round;
    EXPECT_TRUE(f.get());
    EXPECT_EQ(svc.RemoveUser(), 0) << round;
    EXPECT_FALSE(svc.WorkerRunning());
  }
}

TEST(IoService, ConcurrentUsersFromManyThreads) {
  CIoService svc;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&svc] {
      for (int i = 0; i < 3; ++i) {
        svc.AddUser();
        svc.RemoveUser();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(svc.WorkerRunning());
  EXPECT_EQ(svc.AddUser(), 1);
  EXPECT_TRUE(HandlerRuns(svc));
  EXPECT_EQ(svc.RemoveUser(), 0);
}

// A handler that throws loses only itself: the worker runs the next ones,
// and the last user still stops it.
TEST(IoService, WorkerOutlivesHandlersThatThrow) {
  CIoService svc;
  ASSERT_EQ(svc.AddUser(), 1);
  for (int i = 0; i < 3; ++i) {
    boost::asio::post(svc.Service(), [] { throw std::runtime_error("handler fault"); });
    boost::asio::post(svc.Service(), [] { throw std::bad_alloc(); });
    EXPECT_TRUE(HandlerRuns(svc)) << i;
    EXPECT_TRUE(svc.WorkerRunning()) << i;
  }
  EXPECT_EQ(svc.RemoveUser(), 0);
  EXPECT_FALSE(svc.WorkerRunning());
}
