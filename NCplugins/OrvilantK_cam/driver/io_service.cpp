#include "io_service.h"

#include "platform/sleep.h"
#include "platform/thread_start.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/system/error_code.hpp>

#include <optional>

namespace {
using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
// Keeps the run loop alive with no operation pending; written only by the worker.
std::optional<WorkGuard> g_ioWork;
constexpr uint32_t kStopPollMs = 100;
}  // namespace

CIoService g_ioService;

CIoService::CIoService() = default;

CIoService::~CIoService() { g_ioWork.reset(); }

int32_t CIoService::AddUser() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_userCount;
  if (m_runFlags.load() == 0) {
    m_ioService.restart();
    try {
      boost::thread worker = nc::platform::StartThread(
          kIoWorkerStackBytes, [this] { WorkerThread(&m_ioService, this, 1); });
      worker.detach();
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
  try {
    service->run(ignored);
  } catch (...) {
    // A handler's exception ends the loop like any other error.
  }
  g_ioWork.reset();
  owner->m_runFlags.fetch_and(~bit);
  return 0;
}

int32_t CIoService::RemoveUser() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_userCount == 1) {
    m_ioService.stop();
    while (m_runFlags.load() != 0 || !m_ioService.stopped()) nc::platform::SleepMs(kStopPollMs);
    m_userCount = 0;
    m_ioService.restart();
  } else if (m_userCount > 1) {
    --m_userCount;
  }
  return m_userCount;
}
