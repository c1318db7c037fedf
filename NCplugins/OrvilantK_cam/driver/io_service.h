// The one asynchronous I/O service of the process.  Every camera's
// asynchronous sockets (connection monitor, talk-back) live on it, and one
// worker thread runs all their completion handlers.  The worker starts with
// the first camera and stops when the last one goes.
#pragma once

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CIoService {
 public:
  CIoService();
  ~CIoService();
  CIoService(const CIoService&) = delete;
  CIoService& operator=(const CIoService&) = delete;

  // Registers a camera; starts the worker when there is none.  Returns the
  // user count after it.  Throws when the worker thread cannot be started,
  // leaving the count as it was.
  int32_t AddUser();

  // Deregisters a camera.  The last one stops the service and returns (0)
  // only once the worker has left its run loop.
  int32_t RemoveUser();

  static int32_t WorkerThread(boost::asio::io_context* service, CIoService* owner, int32_t bit);

  boost::asio::io_context& Service() { return m_ioService; }
  bool WorkerRunning() const { return m_runFlags.load() != 0; }

 private:
  // Bit 0 set while a worker is inside the run loop or started and not yet out of it.
  std::atomic<int32_t> m_runFlags{0};
  int32_t m_userCount = 0;
  std::mutex m_mutex;
  boost::asio::io_context m_ioService;
};

// Built when the plug-in is loaded, before any export runs.
extern CIoService g_ioService;

constexpr std::size_t kIoWorkerStackBytes = 65536;
