// Construction, destruction and the connect and disconnect overrides of the
// camera driver's device.
#include "velmora_camera.h"

#include <boost/asio/post.hpp>

#include <future>

#include "http/socket_io.h"
#include "io_service.h"
#include "platform/thread_join.h"

namespace {

// First-stream connects between two configuration-hash checks at connect time.
constexpr int32_t kConnectsPerHashCheck = 10;
// The poll thread's hash check then falls on its second five-second block.
constexpr int32_t kConfigCheckCounterAfterConnect = 10;
constexpr int32_t kConfigCheckPeriod = 12;
constexpr int64_t kConnMonitorGrace = 120 * kFileTimeSecond;
constexpr int32_t kMotionGridSide = 10;

}  // namespace

CVelmoraCamera::CVelmoraCamera(int32_t deviceId, const char* user, const char* password,
                               uint16_t sigPort, const char* host)
    : CNetworkCamera(deviceId, user, password, sigPort, host),
      m_talkSocket(g_ioService.Service()),
      m_talkEndpoint(boost::asio::ip::address_v4(), 0),
      m_connMonitorSocket(g_ioService.Service()),
      m_talkTimer(g_ioService.Service()),
      m_connMonitorTimer(g_ioService.Service()) {
  m_importSupported = true;
  m_metadataWidth = kMotionGridSide;
  m_metadataHeight = kMotionGridSide;
  m_motionGridAllowed = true;
  m_configCheckPeriod = kConfigCheckPeriod;
  g_ioService.AddUser();
  m_motionAreaEnabled.assign(static_cast<std::size_t>(m_motionAreaCount), 0);
  m_motionGrid.assign(static_cast<std::size_t>(m_metadataWidth * m_metadataHeight), 0);
  m_modelFamily = 0;
}

CVelmoraCamera::~CVelmoraCamera() {
  // The module threads call the driver's frame callbacks and its
  // stream-event slot; their instances go with the wrappers, before any
  // member of the driver does.
  for (uint32_t i = 0; i < kStreamCount; ++i) ReplaceProtocol(i, nullptr);
  m_importStop = true;
  // The worker calls the driver's import slots: it ends before the import
  // socket closes and the driver's members go.
  StopImportThread();
  CloseHandle(&m_importSocket);
  CloseHandle(&m_eventSocket);
  CloseHandle(&m_ptzSocket);
  // A running firmware upload sees the abort, also one paused for its next
  // chunk, and ends before its thread is joined.
  m_fwAbort = true;
  WakeFwTransfer();
  // The camera may be destroyed on the upload thread itself (a Quit from
  // its report): that thread is let go, and only returns.
  nc::platform::JoinOrLetGo(m_fwThread);
  nc::platform::JoinOrLetGo(m_fwFinishedThread);
  // No completion handler may reach this object once it is gone: close the
  // asynchronous sockets where their handlers run and wait for every handler
  // they still owe, while the worker still runs them.  After RemoveUser of
  // the last camera nothing would run them, and a restart would run them on
  // freed memory.
  CloseAsyncSocketsAndWait();
  g_ioService.RemoveUser();
  m_motionGrid.clear();
}

void CVelmoraCamera::Quit() {
  CNetworkCamera::Quit();
  // A running firmware upload ends as well, also one paused for a chunk.
  m_fwAbort = true;
  WakeFwTransfer();
}

void CVelmoraCamera::CloseHandle(int* socket) {
  if (*socket != -1) nc::http::CloseSocket(socket);
  *socket = -1;
}

bool CVelmoraCamera::RunOnIoWorker(AsyncHandlerGate& gate, std::function<void()> fn,
                                   IoWorkerDelay::TimePoint deadline) {
  if (!g_ioService.WorkerRunning()) {
    fn();
    return true;
  }
  // Owned by the handler: a wait that gives up leaves nothing it refers to.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ran = done->get_future();
  const auto wait = m_ioWorkerDelay.Start();
  boost::asio::post(g_ioService.Service(), gate.Track([fn = std::move(fn), done, wait] {
    wait->Ran();
    fn();
    done->set_value();
  }));
  if (ran.wait_until(deadline) != std::future_status::ready) {
    wait->GaveUp();
    return false;
  }
  try {
    ran.get();
    return true;
  } catch (const std::future_error&) {
    return false;  // dropped unrun
  }
}

void CVelmoraCamera::CloseAsyncSocketsAndWait() {
  const IoWorkerDelay::TimePoint deadline = m_ioWorkerDelay.Deadline();
  RunOnIoWorker(
      m_talkHandlers,
      [this] {
        CloseTalkSocketOnWorker();
        CloseConnMonitorOnWorker();
      },
      deadline);
  if (m_talkHandlers.WaitIdleUntil(deadline) && m_connMonitorHandlers.WaitIdleUntil(deadline))
    return;
  // The worker is held up, in another camera's handler or by the system:
  // what it still owes this camera must never reach the freed object.
  m_talkHandlers.Abandon();
  m_connMonitorHandlers.Abandon();
}

void CVelmoraCamera::CloseTalkBack() {
  // Closed in every state, also when it never connected, so that the next
  // probe can open it; the reply buffer goes with it on the worker, where
  // no read can still fill it.
  const IoWorkerDelay::TimePoint deadline = m_ioWorkerDelay.Deadline();
  RunOnIoWorker(
      m_talkHandlers,
      [this] {
        boost::system::error_code ec;
        m_talkSocket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
        CloseTalkSocketOnWorker();
        m_talkError = false;
        m_talkReady = false;
      },
      deadline);
  m_talkHandlers.WaitIdleUntil(deadline);
}

int32_t CVelmoraCamera::Connect(uint32_t index) {
  const bool firstStream = m_connectedStreams == 0;
  if (firstStream) {
    m_addressChanged = true;
    const int32_t identity = ReadIdentity();
    if (identity != NC_SUCCESSFUL) return identity;
    ++m_connectCounter;
    m_ioRecountDue = true;
    if (m_connectCounter > kConnectsPerHashCheck) {
      std::string hash;
      if (GetConfigHash(hash) && hash != m_configHash) {
        const ClbkReg<ConfigChangedClbk> reg = m_configChangedClbk;
        CallHost(reg.fn, reg.context, hash.c_str(), reg.param);
        m_configHash = hash;
      }
      m_connectCounter = 0;
    }
    ProbeTalkBack();
    // The poll thread that the base Connect starts counts on from here; it
    // must not be written once that thread runs.
    m_configCheckCounter = kConfigCheckCounterAfterConnect;
    // Its first poll runs at once: the monitor's hold-off must already be
    // in place, or a stale stamp would tick (and post) right away.
    m_connMonitorUp = false;
    m_connMonitorStamp = Clock().Now() + kConnMonitorGrace;
  }
  const int32_t result = CNetworkCamera::Connect(index);
  if (firstStream && result == NC_SUCCESSFUL) {
    if (m_connMonitorMode == -1) StartConnMonitor();
    m_connMonitorStamp = Clock().Now() + kConnMonitorGrace;
  }
  return result;
}

void CVelmoraCamera::SetToDisconnect(uint32_t index) {
  // The last stream's disconnect stops a running import.  The flag comes
  // before anything interrupts the camera's requests (the export does that
  // next), so that the import ends as stopped rather than as failed.
  if (IsLastStream(index)) m_importStop = true;
  CNetworkCamera::SetToDisconnect(index);
}

int32_t CVelmoraCamera::Disconnect(uint32_t index) {
  const int32_t result = CNetworkCamera::Disconnect(index);
  if (m_connectedStreams == 0) {
    m_importStop = true;
    CloseHandle(&m_eventSocket);
    CloseTalkBack();
  }
  return result;
}

CVelmoraRX9::CVelmoraRX9(int32_t deviceId, const char* user, const char* password,
                         uint16_t sigPort, const char* host)
    : CVelmoraCamera(deviceId, user, password, sigPort, host) {
  SetModelFamily(1);
}

CVelmoraRX9::~CVelmoraRX9() = default;
