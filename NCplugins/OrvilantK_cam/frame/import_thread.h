// The recording-import worker: one thread per running import.  Its
// procedure is filled in with the import itself; the frame owns only its
// start, abort and join.
#pragma once

#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdint>

class CNetworkCamera;

class CNCImportThread {
 public:
  static constexpr std::size_t kStackBytes = 262144;

  // Starts the worker when camera is not null.
  CNCImportThread(int64_t start, int64_t end, int32_t bandwidth, int32_t extra, int32_t importId,
                  CNetworkCamera* camera);
  // Asks the worker to abort and always joins a joinable thread.
  virtual ~CNCImportThread();
  CNCImportThread(const CNCImportThread&) = delete;
  CNCImportThread& operator=(const CNCImportThread&) = delete;

  void Run();

  std::atomic<bool> m_abort{false};
  boost::thread m_thread;
  CNetworkCamera* m_camera = nullptr;
  std::atomic<int32_t> m_bandwidth{1};
  int32_t m_extra = 0;
  int32_t m_importId = 0;
  int64_t m_start = 0;
  int64_t m_end = 0;
};
