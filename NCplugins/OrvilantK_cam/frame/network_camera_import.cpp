// The import slots of the device: start, bandwidth, abort and the remote
// recording mode; the driver supplies the camera's side of an import.
#include <memory>
#include <mutex>

#include "frame/import_thread.h"
#include "frame/network_camera.h"
#include "platform/filetime.h"

void CNetworkCamera::SetImportClbk(ImportVideoClbk videoFn, ImportAudioClbk audioFn,
                                   void* thirdFn, ImportStatusClbk statusFn, void* param,
                                   void* context) {
  std::lock_guard<std::mutex> lock(m_importClbkMutex);
  m_importClbk = {videoFn, audioFn, thirdFn, statusFn, param, context};
}

ImportClbkReg CNetworkCamera::ImportRegistration() const {
  std::lock_guard<std::mutex> lock(m_importClbkMutex);
  return m_importClbk;
}

std::shared_ptr<CNCImportThread> CNetworkCamera::ImportWorker() const {
  return std::atomic_load(&m_importThread);
}

void CNetworkCamera::StopImportThread() {
  // Joined here, not by whoever lets go of the object last: the worker may
  // hold a copy of its own handle for a moment, and the last copy going on
  // the worker could not join it.
  const std::shared_ptr<CNCImportThread> worker =
      std::atomic_exchange(&m_importThread, std::shared_ptr<CNCImportThread>());
  if (worker) worker->Stop();
}

int64_t CNetworkCamera::GetCameraTime() { return 0; }

int32_t CNetworkCamera::PrepareImport(int32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                      uint32_t, uint32_t, int32_t, int32_t) {
  return 0;
}

int32_t CNetworkCamera::ImportNext(int32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                   int32_t, int32_t, uint32_t*) {
  return 1;
}

int32_t CNetworkCamera::StartImport(int32_t importId, NC_Word, uint32_t startLo,
                                    uint32_t startHi, uint32_t endLo, uint32_t endHi,
                                    int32_t bandwidth, int32_t extra) {
  if (!m_importSupported) return NC_NOT_IMPLEMENTED;
  // Test and set in one step: of two host threads starting at once, one
  // starts the worker and the other hears that an import runs.
  bool idle = false;
  if (!m_importRunning.compare_exchange_strong(idle, true)) return NC_IMPORT_RUNNING;
  using nc::platform::FileTimeFromWords;
  auto worker = std::make_shared<CNCImportThread>(
      FileTimeFromWords(startLo, startHi), FileTimeFromWords(endLo, endHi),
      bandwidth == 0 ? 1 : bandwidth, extra, importId, nullptr);
  // The previous worker, finished by now, is joined as it is replaced; the
  // new one starts only once it is the camera's worker, so that the driver
  // never reads an earlier worker's abort flag for it.
  std::atomic_exchange(&m_importThread, worker).reset();
  // A Quit that began meanwhile has aborted the worker it found: this one
  // must not start behind it, since nothing interrupts it any more.
  if (IsQuitting()) {
    m_importRunning = false;
    return NC_NOT_CONNECTED;
  }
  try {
    worker->Start(this);
  } catch (...) {
    m_importRunning = false;
    return NC_INTERNAL_ERROR;
  }
  return NC_SUCCESSFUL;
}

int32_t CNetworkCamera::SetImportBandwidth(int32_t importId, int32_t bandwidth) {
  if (!m_importSupported) return NC_NOT_IMPLEMENTED;
  const auto worker = ImportWorker();
  if (!m_importRunning || !worker || worker->m_importId != importId) return NC_INVALID_DATA;
  worker->m_bandwidth = bandwidth <= 0 ? 1 : bandwidth;
  return NC_SUCCESSFUL;
}

void CNetworkCamera::AbortImportWorker() {
  if (const auto worker = ImportWorker()) worker->RequestAbort();
}

int32_t CNetworkCamera::AbortImport(int32_t importId) {
  if (!m_importSupported) return NC_NOT_IMPLEMENTED;
  const auto worker = ImportWorker();
  if (!m_importRunning || !worker || worker->m_importId != importId) return NC_INVALID_DATA;
  worker->RequestAbort();
  return NC_SUCCESSFUL;
}

int32_t CNetworkCamera::ImportCamRemoteRecording(NC_Word, int32_t mode) {
  if (!m_importSupported) return NC_NOT_IMPLEMENTED;
  m_connMonitorMode = mode;
  return NC_SUCCESSFUL;
}
