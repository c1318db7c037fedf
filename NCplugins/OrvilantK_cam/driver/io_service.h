// The one asynchronous I/O service of the process.  Every camera's
// asynchronous sockets (connection monitor, talk-back) live on it, and one
// worker thread runs all their completion handlers.  The worker starts with
// the first camera and stops when the last one goes.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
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
  // user count after it.  Throws when the worker thread cannot be started
  // (or a stopped worker never left its loop), leaving the count as it was.
  int32_t AddUser();

  // Deregisters a camera.  The last one stops the service and returns (0)
  // once the worker has left its run loop, or once kWorkerStopWait has
  // passed with the worker still inside a handler.
  int32_t RemoveUser();

  // How long the last RemoveUser (and an AddUser after it) waits for a
  // stopped worker to leave its current handler.
  static constexpr std::chrono::milliseconds kWorkerStopWait{5000};

  static int32_t WorkerThread(boost::asio::io_context* service, CIoService* owner, int32_t bit);

  boost::asio::io_context& Service() { return m_ioService; }
  bool WorkerRunning() const { return m_runFlags.load() != 0; }

 private:
  // Waits, bounded, until no worker is inside the run loop; true when none is.
  bool WaitWorkerOut();

  // Bit 0 set while a worker is inside the run loop or started and not yet out of it.
  std::atomic<int32_t> m_runFlags{0};
  int32_t m_userCount = 0;
  std::mutex m_mutex;
  // Signalled by the worker when it leaves the run loop.
  std::mutex m_exitMutex;
  std::condition_variable m_exited;
  boost::asio::io_context m_ioService;
  boost::thread m_worker;
};

// Built when the plug-in is loaded, before any export runs.
extern CIoService g_ioService;

constexpr std::size_t kIoWorkerStackBytes = 65536;
