// The wait for a socket's outstanding completion handlers, on the shared
// I/O service with a real socket: once it returns, every handler has run
// and none is left for a later restart of the service.
#include "async_handler_gate.h"
#include "io_service.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace {

using boost::asio::ip::tcp;

// Runs fn on the service's worker and waits for it.
void OnWorker(CIoService& svc, const std::function<void()>& fn) {
  std::promise<void> done;
  boost::asio::post(svc.Service(), [&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace

TEST(AsyncHandlerGate, WaitReturnsOnlyAfterTheCancelledHandlersRan) {
  CIoService svc;
  ASSERT_EQ(svc.AddUser(), 1);
  // A peer that accepts and never writes: the reads stay pending.
  tcp::acceptor acceptor(svc.Service(), tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
  tcp::socket server(svc.Service());
  tcp::socket client(svc.Service());
  AsyncHandlerGate gate;
  std::atomic<int> aborted{0};
  char buffer[16];
  std::promise<void> readsQueued;
  OnWorker(svc, [&] {
    acceptor.async_accept(server, gate.Track([](const boost::system::error_code&) {}));
    client.async_connect(acceptor.local_endpoint(),
                         gate.Track([&](const boost::system::error_code& ec) {
                           if (ec) return readsQueued.set_value();
                           for (int i = 0; i < 3; ++i) {
                             client.async_read_some(
                                 boost::asio::buffer(buffer),
                                 gate.Track([&](const boost::system::error_code& e, std::size_t) {
                                   if (e == boost::asio::error::operation_aborted) ++aborted;
                                 }));
                           }
                           readsQueued.set_value();
                         }));
  });
  ASSERT_EQ(readsQueued.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  ASSERT_GE(gate.Pending(), 3);
  OnWorker(svc, [&] {
    boost::system::error_code ignored;
    client.close(ignored);
  });
  EXPECT_TRUE(gate.WaitIdleUntil(std::chrono::steady_clock::now() + std::chrono::seconds(5)));
  EXPECT_EQ(gate.Pending(), 0);
  EXPECT_EQ(aborted.load(), 3);
  OnWorker(svc, [&] {
    boost::system::error_code ignored;
    server.close(ignored);
    acceptor.close(ignored);
  });
  EXPECT_EQ(svc.RemoveUser(), 0);
}

TEST(AsyncHandlerGate, AHandlerTheServiceDropsStillCounts) {
  AsyncHandlerGate gate;
  {
    boost::asio::io_context io;
    boost::asio::post(io, gate.Track([] {}));
    EXPECT_EQ(gate.Pending(), 1);
    // Destroyed without running: the handler goes, and with it its count.
  }
  EXPECT_EQ(gate.Pending(), 0);
  EXPECT_TRUE(gate.WaitIdleUntil(std::chrono::steady_clock::now()));
}

// A wait that runs out says so; after Abandon the handlers still queued go
// away without running their code, and the gate outlives nothing it needs.
TEST(AsyncHandlerGate, AbandonedHandlersNeverRunTheirCode) {
  boost::asio::io_context io;
  int ran = 0;
  {
    AsyncHandlerGate gate;
    boost::asio::post(io, gate.Track([&ran] { ++ran; }));
    boost::asio::post(io, gate.Track([&ran] { ++ran; }));
    io.run_one();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(gate.WaitIdleUntil(std::chrono::steady_clock::now() +
                                    std::chrono::milliseconds(1)));
    EXPECT_EQ(gate.Pending(), 1);
    gate.Abandon();
  }
  io.run();
  EXPECT_EQ(ran, 1);
}
