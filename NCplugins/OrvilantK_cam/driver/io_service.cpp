#include "io_service.h"

#include "platform/thread_start.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/system/error_code.hpp>

#include <optional>
#include <stdexcept>

namespace {
using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
// Keeps the run loop alive with no operation pending; written only by the worker.
std::optional<WorkGuard> g_ioWork;
}  // namespace

CIoService g_ioService;

CIoService::CIoService() = default;

CIoService::~CIoService() {
  {
    // The last camera may have been destroyed on a thread the host never
    // joins (a Quit from a callback of the camera's poll thread); the lock
    // orders this after its RemoveUser, which stopped and joined the worker.
    std::lock_guard<std::mutex> lock(m_mutex);
  }
  // Cameras the host never gave back: their worker must not outlive the code
  // it runs, which goes when the plug-in is unloaded.
  if (m_worker.joinable()) {
    m_ioService.stop();
    m_worker.join();
  }
  g_ioWork.reset();
}

int32_t CIoService::AddUser() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_userCount;
  // A worker the last RemoveUser gave up on is still inside a handler of the
  // stopped service; a second one must not run beside it.
  if (m_runFlags.load() != 0 && m_ioService.stopped() && !WaitWorkerOut()) {
    --m_userCount;
    throw std::runtime_error("the stopped I/O worker does not end");
  }
  if (m_runFlags.load() == 0) {
    // A worker whose loop ended on an error has cleared its bit; it is past
    // the loop and ends at once.
    if (m_worker.joinable()) m_worker.join();
    m_ioService.restart();
    try {
      m_worker = nc::platform::StartThread(kIoWorkerStackBytes,
                                           [this] { WorkerThread(&m_ioService, this, 1); });
    } catch (...) {
      // No worker, no user: the camera constructor fails and must not be counted.
      --m_userCount;
      throw;
    }
    m_runFlags.fetch_or(1);
  }
  return m_userCount;
}

int32_t CIoService::WorkerThread(boost::asio::io_context* service, CIoService* owner,
                                 int32_t bit) {
  owner->m_runFlags.fetch_or(bit);
  g_ioWork.emplace(service->get_executor());
  boost::system::error_code ignored;
  for (;;) {
    try {
      service->run(ignored);
      break;
    } catch (...) {
      // Only the handler that threw is lost: the loop goes on with every
      // other camera's work, which would otherwise wait for ever.
    }
  }
  g_ioWork.reset();
  {
    std::lock_guard<std::mutex> lock(owner->m_exitMutex);
    owner->m_runFlags.fetch_and(~bit);
  }
  owner->m_exited.notify_all();
  return 0;
}

bool CIoService::WaitWorkerOut() {
  std::unique_lock<std::mutex> lock(m_exitMutex);
  return m_exited.wait_for(lock, kWorkerStopWait, [this] { return m_runFlags.load() == 0; });
}

int32_t CIoService::RemoveUser() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_userCount == 1) {
    m_ioService.stop();
    m_userCount = 0;
    // A worker still inside a handler after the wait is left to finish it;
    // the next AddUser waits for it again before it starts another.
    if (!WaitWorkerOut()) return m_userCount;
    // The worker has left the run loop; it is joined rather than left to
    // end on its own, so that no thread still runs the plug-in's code when
    // the host unloads it after the last camera.
    if (m_worker.joinable()) m_worker.join();
    m_ioService.restart();
  } else if (m_userCount > 1) {
    --m_userCount;
  }
  return m_userCount;
}
