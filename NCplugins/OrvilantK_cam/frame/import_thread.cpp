#include "frame/import_thread.h"

#include <cstdio>
#include <string>

#include "frame/frame_clock.h"
#include "frame/network_camera.h"
#include "http/request_interrupt.h"
#include "platform/filetime.h"
#include "platform/thread_join.h"
#include "platform/thread_start.h"

namespace {

// The host's window starts this much earlier, so that the key frame before
// its first moment is part of the import.
constexpr int64_t kStartLead = 3 * kFileTimeSecond;

}  // namespace

int64_t ImportPauseMs(int64_t totalBytes, int64_t elapsed, int32_t bandwidth) {
  const int64_t rate = bandwidth < 1 ? 1 : bandwidth;
  // 100-ns units that totalBytes take at rate x 1024 bits per second:
  // x 80,000,000 / 1024, which is x 78,125 exactly and far from overflow.
  const int64_t target = totalBytes * 78125 / rate;
  return target > elapsed ? (target - elapsed) / 10000 : 0;
}

CNCImportThread::CNCImportThread(int64_t start, int64_t end, int32_t bandwidth, int32_t extra,
                                 int32_t importId, CNetworkCamera* camera)
    : m_camera(camera), m_bandwidth(bandwidth), m_extra(extra), m_importId(importId),
      m_start(start), m_end(end) {
  if (camera != nullptr) Start(camera);
}

void CNCImportThread::Start(CNetworkCamera* camera) {
  m_camera = camera;
  m_thread = nc::platform::StartThread(kStackBytes, [this] { Run(); });
}

CNCImportThread::~CNCImportThread() { Stop(); }

void CNCImportThread::Stop() {
  RequestAbort();
  nc::platform::JoinOrLetGo(m_thread);
}

void CNCImportThread::RequestAbort() {
  m_abort = true;
  m_abortRequests.Trigger();
}

void CNCImportThread::Run() {
  // The import calls the host, and the host may quit the camera from there:
  // the worker counts as inside the device until it is done with it.
  ExportGate::Pass inside(m_camera->Gate());
  {
    // The worker's requests end when Quit or the last Disconnect interrupts
    // the camera, as the host threads' do; a worker whose scope begins after
    // Quit's interrupt sees the quitting mark instead.
    nc::http::InterruptScope interrupt(m_camera->Interrupt());
    if (!m_camera->IsQuitting()) Import();
  }
  // The last touch of the camera: a new import may start from here on.
  m_camera->m_importRunning = false;
  // The last to leave a camera being quit destroys it, and this worker with
  // it: nothing of either is touched after this.
  inside.Leave();
}

void CNCImportThread::Report(int32_t code, const char* text) const {
  const ImportClbkReg reg = m_camera->ImportRegistration();
  m_camera->CallHost(reg.statusFn, reg.context, m_importId, code, text, reg.param);
}

void CNCImportThread::ReportError(const char* prefix, int32_t code) const {
  const std::string text = prefix + std::to_string(code);
  Report(code, text.c_str());
}

bool CNCImportThread::AbortReported() const {
  if (!m_abort) return false;
  Report(IMPORT_ABORT_REQUESTED, "Abort requested");
  return true;
}

bool CNCImportThread::Pace(int64_t totalBytes, int64_t t0) {
  const int64_t elapsed = GetSystemFileTime() - t0;
  const int64_t pause = ImportPauseMs(totalBytes, elapsed, m_bandwidth);
  if (pause > 0) {
    std::printf("Sleep = %lld\n", static_cast<long long>(pause));
    std::fflush(stdout);
    if (AbortReported()) return false;
    boost::this_thread::sleep_for(
        boost::chrono::milliseconds(pause < kMaxPauseMs ? pause : kMaxPauseMs));
  }
  return !AbortReported();
}

void CNCImportThread::Import() {
  using nc::platform::FileTimeHigh;
  using nc::platform::FileTimeLow;
  using nc::platform::SaturatingAdd;
  using nc::platform::SaturatingSub;
  CNetworkCamera& camera = *m_camera;
  const int64_t cameraNow = camera.GetCameraTime();
  const int64_t hostNow = GetSystemFileTime();
  m_start = SaturatingSub(m_start, kStartLead);
  if (m_start >= hostNow) {
    Report(IMPORT_IN_FUTURE, "Request of a video in the future!");
    return;
  }
  const int64_t offset = cameraNow != 0 ? cameraNow - hostNow : 0;
  const int64_t start = SaturatingAdd(m_start, offset);
  const int64_t end = SaturatingAdd(m_end, offset);
  int32_t r = camera.PrepareImport(m_importId, 0, FileTimeLow(start), FileTimeHigh(start),
                                   FileTimeLow(end), FileTimeHigh(end), FileTimeLow(offset),
                                   FileTimeHigh(offset), m_bandwidth, m_extra);
  if (r != 1) {
    ReportError("Import Start Error = ", r);
    return;
  }
  Report(IMPORT_STARTED, "Import started");
  // From here on an abort also ends the download's waits; one that came
  // before the scope is seen by the test below.
  nc::http::InterruptScope abortable(m_abortRequests);
  const int64_t t0 = GetSystemFileTime();
  // 64 bits: an import past 2 GB keeps its pacing.
  int64_t total = 0;
  if (AbortReported()) return;
  for (;;) {
    uint32_t bytes = 0;
    r = camera.ImportNext(m_importId, 0, FileTimeLow(start), FileTimeHigh(start), FileTimeLow(end),
                          FileTimeHigh(end), m_bandwidth, m_extra, &bytes);
    if (r == IMPORT_NEXT_DONE) {
      Report(IMPORT_FINISHED, "Import finished!");
      break;
    }
    if (r == IMPORT_NEXT_END_MISSING) {
      Report(IMPORT_FINISHED_MISSING_END, "Import finished, missing end");
      break;
    }
    if (r != IMPORT_NEXT_FRAME && r != IMPORT_NEXT_SKIPPED) {
      ReportError("Import Error = ", r);
      break;
    }
    total += bytes;
    if (!Pace(total, t0)) return;
  }
  AbortReported();
}
