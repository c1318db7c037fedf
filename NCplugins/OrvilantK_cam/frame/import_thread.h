// The recording-import worker: one thread per running import.  It learns
// the camera's clock, has the driver prepare the import and then advance it
// file by file, paces the steps to the host's bandwidth and reports start,
// end, abort and errors through the host's import-status callback.
#pragma once

#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdint>
#include <string>

#include "http/request_interrupt.h"

class CNetworkCamera;

// The codes of the import-status reports with texts of their own.  A
// driver's error code travels as itself with an error text.
enum ImportStatus : int32_t {
  IMPORT_FINISHED = 0,
  IMPORT_ABORT_REQUESTED = 4,
  IMPORT_IN_FUTURE = 8,
  IMPORT_FINISHED_MISSING_END = 9,
  IMPORT_STARTED = 11,
};

// What the driver's import step answers.
enum ImportNextResult : int32_t {
  IMPORT_NEXT_DONE = 0,
  IMPORT_NEXT_FRAME = 12,
  IMPORT_NEXT_SKIPPED = 13,
  IMPORT_NEXT_END_MISSING = 14,
};

// The pause (milliseconds) due once totalBytes have been handed over
// elapsed (100-ns units) after the start, at bandwidth units of 1024 bits
// per second: 0 when the bytes are not ahead of the allowed rate.  A
// bandwidth below 1 counts as 1.
int64_t ImportPauseMs(int64_t totalBytes, int64_t elapsed, int32_t bandwidth);

class CNCImportThread {
 public:
  static constexpr std::size_t kStackBytes = 262144;
  // A single pause never holds the worker longer, so that an abort or a
  // new bandwidth takes effect within about a second.
  static constexpr int64_t kMaxPauseMs = 1000;

  // Starts the worker when camera is not null.
  CNCImportThread(int64_t start, int64_t end, int32_t bandwidth, int32_t extra, int32_t importId,
                  CNetworkCamera* camera);
  // Asks the worker to abort and always joins a joinable thread (see Stop).
  virtual ~CNCImportThread();
  CNCImportThread(const CNCImportThread&) = delete;
  CNCImportThread& operator=(const CNCImportThread&) = delete;

  // Starts the worker of an object made without a camera.
  void Start(CNetworkCamera* camera);
  // Asks the worker to abort and joins it; on the worker itself (the camera
  // destroyed from inside the import) it lets the thread go, which then
  // only returns.
  void Stop();
  void Run();
  // Sets the abort flag and ends the download's requests in flight at once,
  // so that a camera that sends nothing cannot hold an abort off.
  void RequestAbort();

  std::atomic<bool> m_abort{false};
  boost::thread m_thread;
  CNetworkCamera* m_camera = nullptr;
  std::atomic<int32_t> m_bandwidth{1};
  int32_t m_extra = 0;
  int32_t m_importId = 0;
  int64_t m_start = 0;
  int64_t m_end = 0;

 private:
  // Ends the worker's camera requests of the import's steps on an abort.
  nc::http::RequestInterrupt m_abortRequests;
  // The import's steps; Run clears the camera's running flag after them.
  void Import();
  void Report(int32_t code, const char* text) const;
  void ReportError(const char* prefix, int32_t code) const;
  // After a step that handed bytes over: the pause that keeps the rate, if
  // any is due.  False when the import is aborted (reported already).
  bool Pace(int64_t totalBytes, int64_t t0);
  // Reports the abort when it is asked for; true then.
  bool AbortReported() const;
};
