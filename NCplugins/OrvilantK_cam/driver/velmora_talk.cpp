// Talk-back: the probe of the camera's audio back channel (RTSP DESCRIBE on
// port 554 and its SDP), and the long HTTP POST that carries the host's
// audio to the camera.  The socket, its timer, the write queue and the reply
// buffer are touched only on the I/O worker; host threads hand work over by
// posting it there and read the flags, which are atomic.  Every handler is
// counted by m_talkHandlers, so the camera can wait for all of them.
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <future>
#include <memory>

#include "io_service.h"
#include "sdp_parse.h"
#include "talk_budget.h"
#include "velmora_camera.h"

namespace {

namespace asio = boost::asio;
using boost::asio::ip::tcp;

constexpr uint16_t kRtspPort = 554;
// Neither a camera that never answers the connect nor one that never sends
// its description keeps a host thread or the socket for longer.
constexpr auto kTalkConnectTimeout = std::chrono::milliseconds(3000);
constexpr auto kDescribeReplyTimeout = std::chrono::milliseconds(3000);
constexpr std::size_t kDescribeReplyBytes = 1500;
// Written with its terminating zero byte: 101 bytes.
constexpr char kTalkHeader[] =
    "POST /cgi-bin/audio/transmit.cgi HTTP/1.1\r\n"
    "Content-Length: 2000000000\r\n"
    "Content-Type: audio/basic\r\n"
    "\r\n";
static_assert(sizeof kTalkHeader == 101, "the header is 100 characters and a zero byte");

// A connect in flight: the host thread waits for the promise; the timer
// closes the socket when the connect is not finished in time.
// Only the handlers hold it: when the worker drops them unrun, the host
// thread's futures report a broken promise instead of waiting for ever.
struct ConnectAttempt {
  std::promise<bool> opened;
  std::promise<bool> done;
  bool finished = false;
};

}  // namespace

CVelmoraCamera::TalkConnect CVelmoraCamera::ConnectTalkSocket(
    uint16_t port, std::function<void(uint32_t)> onConnected) {
  boost::system::error_code ec;
  const asio::ip::address_v4 address = asio::ip::make_address_v4(IpText(), ec);
  if (ec) return TalkConnect::Unusable;
  const tcp::endpoint endpoint(address, port);

  auto attempt = std::make_shared<ConnectAttempt>();
  std::future<bool> openResult = attempt->opened.get_future();
  std::future<bool> connected = attempt->done.get_future();
  const auto openWait = m_ioWorkerDelay.Start();
  const IoWorkerDelay::TimePoint openDeadline = m_ioWorkerDelay.Deadline();
  asio::post(g_ioService.Service(), m_talkHandlers.Track([this, endpoint, openWait,
                                                          attempt = std::move(attempt),
                                                          onConnected = std::move(onConnected)] {
    openWait->Ran();
    boost::system::error_code err;
    if (m_talkSocket.is_open() || (m_talkSocket.open(tcp::v4(), err), err)) {
      attempt->opened.set_value(false);
      return;
    }
    const uint32_t generation = ++m_talkGeneration;
    attempt->opened.set_value(true);
    m_talkTimer.expires_after(kTalkConnectTimeout);
    m_talkTimer.async_wait(m_talkHandlers.Track([this, attempt](const boost::system::error_code&) {
      if (attempt->finished) return;
      boost::system::error_code ignored;
      m_talkSocket.close(ignored);  // the connect then completes as aborted
    }));
    m_talkSocket.async_connect(
        endpoint, m_talkHandlers.Track([this, attempt, generation, onConnected](
                                           const boost::system::error_code& result) {
          attempt->finished = true;
          m_talkTimer.cancel();
          // A connect that finished just as its time ran out finds the
          // socket closed by the timer: that is a failure too.
          if (result || generation != m_talkGeneration || !m_talkSocket.is_open()) {
            // A socket that did not connect is not kept: the next probe or
            // talk-back start could not open it otherwise.
            if (generation == m_talkGeneration) CloseTalkSocketOnWorker();
            attempt->done.set_value(false);
            return;
          }
          onConnected(generation);
          attempt->done.set_value(true);
        }));
  }));
  // Both waits are bounded: a worker that does not get to the handlers in
  // time fails the connect (the attempt then goes on, or not, on its own).
  bool ok = false;
  try {
    if (openResult.wait_until(openDeadline) != std::future_status::ready) {
      openWait->GaveUp();
      return TalkConnect::Failed;
    }
    if (!openResult.get()) return TalkConnect::Unusable;
    ok = connected.wait_for(kTalkConnectTimeout + kIoWorkerWait) == std::future_status::ready &&
         connected.get();
  } catch (const std::future_error&) {
    // The worker dropped the handler without running it (stopping).
    ok = false;
  }
  return ok ? TalkConnect::Connected : TalkConnect::Failed;
}

void CVelmoraCamera::CloseTalkSocketOnWorker() {
  // Completions still owed to this connection now belong to an old one.
  ++m_talkGeneration;
  m_talkTimer.cancel();
  boost::system::error_code ignored;
  m_talkSocket.close(ignored);
  m_talkQueue.clear();
  m_talkWriting = false;
  m_talkHeaderPending = false;
  // No read can fill the buffer once the socket is closed on this thread.
  m_talkReply.reset();
}

int32_t CVelmoraCamera::ProbeTalkBack() {
  auto request = std::make_shared<const std::string>("DESCRIBE rtsp://" + IpText() +
                                                     "/h264 RTSP/1.0\r\n"
                                                     "CSeq: 0\r\n"
                                                     "Accept: application/sdp\r\n"
                                                     "\r\n");
  const TalkConnect result = ConnectTalkSocket(
      kRtspPort, [this, request](uint32_t generation) { SendDescribe(generation, request); });
  return result == TalkConnect::Unusable ? NC_NOT_CONNECTED : NC_SUCCESSFUL;
}

void CVelmoraCamera::SendDescribe(uint32_t generation, std::shared_ptr<const std::string> request) {
  asio::async_write(m_talkSocket, asio::buffer(*request),
                    m_talkHandlers.Track([this, generation, request](
                                             const boost::system::error_code& ec, std::size_t) {
                      OnDescribeSent(generation, ec);
                    }));
}

void CVelmoraCamera::EndProbe(uint32_t generation) {
  if (generation == m_talkGeneration) CloseTalkSocketOnWorker();
}

void CVelmoraCamera::OnDescribeSent(uint32_t generation, const boost::system::error_code& ec) {
  if (generation != m_talkGeneration) return;
  if (ec) {
    EndProbe(generation);
    return;
  }
  m_talkReply = std::make_unique<std::vector<uint8_t>>(kDescribeReplyBytes, 0);
  m_talkTimer.expires_after(kDescribeReplyTimeout);
  m_talkTimer.async_wait(m_talkHandlers.Track([this, generation](const boost::system::error_code& e) {
    if (!e) EndProbe(generation);
  }));
  // One read: what it delivers is all that is parsed.
  m_talkSocket.async_read_some(
      asio::buffer(*m_talkReply),
      m_talkHandlers.Track([this, generation](const boost::system::error_code& e, std::size_t n) {
        OnDescribeReply(generation, e, n);
      }));
}

void CVelmoraCamera::OnDescribeReply(uint32_t generation, const boost::system::error_code& ec,
                                     std::size_t n) {
  if (generation != m_talkGeneration) return;
  m_talkTimer.cancel();
  if (ec || !m_talkReply) {
    EndProbe(generation);
    return;
  }
  const velmora::TalkSdp sdp =
      velmora::ParseTalkSdp(reinterpret_cast<const char*>(m_talkReply->data()),
                            std::min(n, m_talkReply->size()));
  if (!sdp.audio) {
    EndProbe(generation);
    return;
  }
  if (sdp.rtpmap) {
    m_talkRate = sdp.rate;
    SetTalkCodec(sdp.codec);
  }
  // The port last: a host thread that finds talk-back available also finds
  // the codec and rate that go with it.
  m_talkPort = sdp.port;
  EndProbe(generation);
}

void CVelmoraCamera::SetTalkCodec(const std::string& name) {
  m_talkCodec = velmora::TalkCodecFlag(name, m_talkCodec);
}

int32_t CVelmoraCamera::TalkTurnOnOff(int32_t /*a*/, int32_t on, TalkInfo* info) {
  if (m_talkPort == 0) return NC_CONNECTION_REFUSED;
  if (on == 0) return StopTalk();
  if (info != nullptr) {
    info->codec = m_talkCodec;
    info->rate = m_talkRate;
    info->one = 1;
    info->zero = 0;
  }
  m_talkError = false;
  m_talkReady = false;
  return StartTalk();
}

int32_t CVelmoraCamera::StartTalk() {
  const TalkConnect result =
      ConnectTalkSocket(static_cast<uint16_t>(m_talkPort.load()), [this](uint32_t generation) {
        // Set here, on the worker, so that a close in between cannot be
        // overtaken: audio handed over from now on queues behind the header.
        m_talkHeaderPending = true;
        SendTalkHeader(generation);
      });
  return result == TalkConnect::Connected ? NC_SUCCESSFUL : NC_NOT_CONNECTED;
}

void CVelmoraCamera::SendTalkHeader(uint32_t generation) {
  m_talkWriting = true;
  asio::async_write(m_talkSocket, asio::buffer(kTalkHeader, sizeof kTalkHeader),
                    m_talkHandlers.Track([this, generation](const boost::system::error_code& ec,
                                                            std::size_t) {
                      OnTalkHeaderWritten(generation, ec);
                    }));
}

void CVelmoraCamera::OnTalkHeaderWritten(uint32_t generation, const boost::system::error_code& ec) {
  if (generation != m_talkGeneration) return;
  m_talkWriting = false;
  // The flag is set before the pending mark goes, so a host thread that
  // sees the header done also sees its outcome.
  m_talkReady = !ec;
  m_talkHeaderPending = false;
  if (ec) {
    m_talkQueue.clear();
    return;
  }
  StartNextTalkWrite(generation);
}

void CVelmoraCamera::StartNextTalkWrite(uint32_t generation) {
  if (m_talkWriting || m_talkQueue.empty()) return;
  m_talkWriting = true;
  std::shared_ptr<std::vector<uint8_t>> chunk = m_talkQueue.front();
  asio::async_write(m_talkSocket, asio::buffer(*chunk),
                    m_talkHandlers.Track([this, generation, chunk](
                                             const boost::system::error_code& ec, std::size_t) {
                      OnTalkDataWritten(generation, ec);
                    }));
}

void CVelmoraCamera::OnTalkDataWritten(uint32_t generation, const boost::system::error_code& ec) {
  if (generation != m_talkGeneration) return;
  m_talkWriting = false;
  if (!m_talkQueue.empty()) m_talkQueue.pop_front();
  if (ec) {
    m_talkReady = false;
    m_talkError = true;
    m_talkQueue.clear();
    return;
  }
  StartNextTalkWrite(generation);
}

int32_t CVelmoraCamera::SendTalk(int32_t a, const uint8_t* data, uint32_t length) {
  if (data == nullptr && length != 0) return NC_INVALID_DATA;
  TalkInfo scratch{};
  if (velmora::TalkChunkExceedsBudget(m_talkBytes, length)) {
    TalkTurnOnOff(a, 0, &scratch);
    TalkTurnOnOff(a, 1, &scratch);
  }
  if (m_talkError && !m_talkReady) {
    TalkTurnOnOff(a, 0, &scratch);
    TalkTurnOnOff(a, 1, &scratch);
  }
  // The header mark is read first: once it is gone, ready holds the outcome.
  const bool headerPending = m_talkHeaderPending;
  const bool error = m_talkError;
  const bool ready = m_talkReady;
  if (error && ready) return NC_COMMUNICATION_ERROR;
  if (!error && !ready && !headerPending) {
    StopTalk();
    return NC_INTERNAL_ERROR;
  }
  if (length == 0) return NC_SUCCESSFUL;
  // The chunk is copied out of the host's buffer and owned by its write.
  // Its bytes count as queued until the last owner lets go of it: written,
  // dropped with its connection, or dropped unrun by the worker.
  auto bytes = std::make_unique<std::vector<uint8_t>>(data, data + length);
  // A camera that takes no audio must not make the host's memory grow:
  // the chunk that does not fit is refused, what is queued stays.
  if (!velmora::ReserveTalkQueue(*m_talkQueuedBytes, length)) return NC_COMMUNICATION_ERROR;
  std::shared_ptr<std::vector<uint8_t>> chunk(
      bytes.release(), [queued = m_talkQueuedBytes](std::vector<uint8_t>* v) {
        *queued -= v->size();
        delete v;
      });
  const uint32_t generation = m_talkGeneration;
  m_talkBytes += length;
  asio::post(g_ioService.Service(), m_talkHandlers.Track([this, generation, chunk] {
    if (generation != m_talkGeneration) return;
    m_talkQueue.push_back(chunk);
    StartNextTalkWrite(generation);
  }));
  return NC_SUCCESSFUL;
}

int32_t CVelmoraCamera::StopTalk() {
  // The flags are cleared on the worker behind the close, so that a
  // completion that ran just before cannot set them again.
  RunOnIoWorker(
      m_talkHandlers,
      [this] {
        CloseTalkSocketOnWorker();
        m_talkError = false;
        m_talkReady = false;
      },
      m_ioWorkerDelay.Deadline());
  m_talkBytes = 0;
  return NC_SUCCESSFUL;
}
