// The connection monitor: a long HTTP POST held open to the camera's
// connmonitor CGI, which ties the camera's own recording to this server.  In
// keep-alive mode a short line goes into its body every few seconds, and a
// failed write makes the next tick connect and post again.  The camera's
// answer is never read.
//
// The socket and its timer are touched only on the I/O worker; the poll and
// host threads hand work over by posting it there.  Every handler is counted
// by m_connMonitorHandlers, so the camera can wait for all of them before it
// goes away.
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <future>
#include <memory>

#include "conn_monitor_request.h"
#include "io_service.h"
#include "velmora_camera.h"

namespace {

namespace asio = boost::asio;
using boost::asio::ip::tcp;

constexpr uint16_t kHttpPort = 80;
// The tick is due once the last monitor activity is more than this old.
constexpr int64_t kConnMonitorPeriod = 3 * kFileTimeSecond;
// A camera that neither accepts nor refuses the connect holds the poll
// thread (or the host's Connect) no longer than this.
constexpr auto kConnMonitorConnectTimeout = std::chrono::milliseconds(2000);
// The request write on the new connection comes on top; it only waits for
// the worker, which serves every camera.
constexpr auto kConnMonitorStartWait = std::chrono::milliseconds(4000);

}  // namespace

void CVelmoraCamera::ConnMonitorTickIfDue() {
  if (ImportRegistration().videoFn == nullptr) return;
  if (m_connMonitorStamp.load() < Clock().Now() - kConnMonitorPeriod) ConnMonitorTick();
}

void CVelmoraCamera::ConnMonitorTick() {
  if (m_connMonitorMode != 0) {
    m_connMonitorStamp = Clock().Now();
    return;
  }
  if (!m_connMonitorUp) {
    StartConnMonitor();
    return;
  }
  // The stamp moves when the write completes.
  asio::post(g_ioService.Service(), m_connMonitorHandlers.Track([this] { WriteConnMonitorKeepAlive(); }));
}

int32_t CVelmoraCamera::StartConnMonitor() {
  boost::system::error_code ec;
  const asio::ip::address_v4 address = asio::ip::make_address_v4(IpText(), ec);
  if (ec) return NC_NOT_CONNECTED;
  const tcp::endpoint endpoint(address, m_sigPort != 0 ? m_sigPort : kHttpPort);
  // Owned by the pending write until its completion has run.
  auto request = std::make_shared<const std::string>(
      velmora::ConnMonitorRequest(m_connMonitorMode, velmora::LocalConnMonitorServerId()));
  // Only the handlers hold it: handlers the worker drops unrun break it.
  auto started = std::make_shared<std::promise<bool>>();
  std::future<bool> result = started->get_future();
  const auto openWait = m_ioWorkerDelay.Start();
  // No wait at all while the worker still owes this camera an earlier handler.
  const auto deadline = m_ioWorkerDelay.Late()
                            ? std::chrono::steady_clock::now()
                            : std::chrono::steady_clock::now() + kConnMonitorStartWait;
  asio::post(g_ioService.Service(),
             m_connMonitorHandlers.Track([this, endpoint, request, started, openWait]() mutable {
               openWait->Ran();
               OpenConnMonitorOnWorker(endpoint, std::move(request), std::move(started));
             }));
  // Waiting for the request's write as well keeps the tick that follows
  // from finding the monitor neither up nor failed: it would post again.
  bool ok = false;
  try {
    ok = result.wait_until(deadline) == std::future_status::ready && result.get();
  } catch (const std::future_error&) {
    ok = false;
  }
  // A worker that never got to the open owes it; one that did is only slow
  // with the connect and the write.
  if (!ok) openWait->GaveUp();
  return ok ? NC_SUCCESSFUL : NC_NOT_CONNECTED;
}

void CVelmoraCamera::OpenConnMonitorOnWorker(const tcp::endpoint& endpoint,
                                             std::shared_ptr<const std::string> request,
                                             std::shared_ptr<std::promise<bool>> started) {
  CloseConnMonitorOnWorker();
  boost::system::error_code ec;
  m_connMonitorSocket.open(tcp::v4(), ec);
  if (ec) {
    CloseConnMonitorOnWorker();
    started->set_value(false);
    return;
  }
  const uint32_t generation = m_connMonitorGeneration;
  m_connMonitorConnecting = true;
  m_connMonitorTimer.expires_after(kConnMonitorConnectTimeout);
  m_connMonitorTimer.async_wait(
      m_connMonitorHandlers.Track([this, generation](const boost::system::error_code& e) {
        if (e || generation != m_connMonitorGeneration || !m_connMonitorConnecting) return;
        // The connect then completes as aborted.
        boost::system::error_code ignored;
        m_connMonitorSocket.close(ignored);
      }));
  m_connMonitorSocket.async_connect(
      endpoint, m_connMonitorHandlers.Track([this, generation, request, started](
                                                const boost::system::error_code& e) {
        if (generation != m_connMonitorGeneration) {
          started->set_value(false);
          return;
        }
        m_connMonitorConnecting = false;
        m_connMonitorTimer.cancel();
        // A connect that finished just as its time ran out finds the socket
        // closed by the timer: a failure too.
        if (e || !m_connMonitorSocket.is_open()) {
          CloseConnMonitorOnWorker();
          started->set_value(false);
          return;
        }
        // The next poll ticks at once unless the write's completion sets it.
        m_connMonitorStamp = 0;
        m_connMonitorWriting = true;
        asio::async_write(m_connMonitorSocket, asio::buffer(*request),
                          m_connMonitorHandlers.Track(
                              [this, generation, request, started](
                                  const boost::system::error_code& w, std::size_t) {
                                CompleteConnMonitorWrite(generation, w);
                                started->set_value(true);
                              }));
      }));
}

void CVelmoraCamera::WriteConnMonitorKeepAlive() {
  // One write at a time: a line started while the last one is still pending
  // could interleave with it.  A connection that is gone waits for the next
  // start.
  if (m_connMonitorWriting || m_connMonitorConnecting || !m_connMonitorSocket.is_open()) return;
  const uint32_t generation = m_connMonitorGeneration;
  m_connMonitorWriting = true;
  asio::async_write(
      m_connMonitorSocket,
      asio::buffer(velmora::kConnMonitorKeepAlive, velmora::kConnMonitorKeepAliveBytes),
      m_connMonitorHandlers.Track(
          [this, generation](const boost::system::error_code& ec, std::size_t) {
            CompleteConnMonitorWrite(generation, ec);
          }));
}

void CVelmoraCamera::CompleteConnMonitorWrite(uint32_t generation,
                                              const boost::system::error_code& ec) {
  // A write of a connection closed since then tells nothing of the current one.
  if (generation != m_connMonitorGeneration) return;
  m_connMonitorWriting = false;
  OnConnMonitorWrite(ec);
  // The next start then opens a socket of its own, clean.
  if (ec) CloseConnMonitorOnWorker();
}

void CVelmoraCamera::OnConnMonitorWrite(const boost::system::error_code& ec) {
  if (ec) {
    m_connMonitorUp = false;
    return;
  }
  m_connMonitorStamp = Clock().Now();
  m_connMonitorUp = true;
}

void CVelmoraCamera::CloseConnMonitorOnWorker() {
  // Completions still owed to this connection now belong to an old one.
  ++m_connMonitorGeneration;
  m_connMonitorConnecting = false;
  m_connMonitorWriting = false;
  m_connMonitorTimer.cancel();
  boost::system::error_code ignored;
  m_connMonitorSocket.close(ignored);
}
