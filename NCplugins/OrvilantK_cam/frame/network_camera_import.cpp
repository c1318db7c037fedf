// The import slots of the device: start, bandwidth, abort and the remote
// recording mode; the driver supplies the camera's side of an import.
#include <memory>

#include "frame/import_thread.h"
#include "frame/network_camera.h"
#include "platform/filetime.h"

void CNetworkCamera::SetImportClbk(ImportVideoClbk videoFn, ImportAudioClbk audioFn,
                                   void* thirdFn, ImportStatusClbk statusFn, void* param,
                                   void* context) {
  m_importClbk = {videoFn, audioFn, thirdFn, statusFn, param, context};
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
  if (m_importRunning) return NC_IMPORT_RUNNING;
  m_importRunning = true;
  using nc::platform::FileTimeFromWords;
  // The previous worker, finished by now, is joined as it is replaced.
  m_importThread = std::make_shared<CNCImportThread>(
      FileTimeFromWords(startLo, startHi), FileTimeFromWords(endLo, endHi),
      bandwidth == 0 ? 1 : bandwidth, extra, importId, this);
  return NC_SUCCESSFUL;
}

int32_t CNetworkCamera::SetImportBandwidth(int32_t importId, int32_t bandwidth) {
  if (!m_importSupported) return NC_NOT_IMPLEMENTED;
  const auto worker = m_importThread;
  if (!m_importRunning || !worker || worker->m_importId != importId) return NC_INVALID_DATA;
  worker->m_bandwidth = bandwidth <= 0 ? 1 : bandwidth;
  return NC_SUCCESSFUL;
}

int32_t CNetworkCamera::AbortImport(int32_t importId) {
  if (!m_importSupported) return NC_NOT_IMPLEMENTED;
  const auto worker = m_importThread;
  if (!m_importRunning || !worker || worker->m_importId != importId) return NC_INVALID_DATA;
  worker->m_abort = true;
  return NC_SUCCESSFUL;
}

int32_t CNetworkCamera::ImportCamRemoteRecording(NC_Word, int32_t mode) {
  if (!m_importSupported) return NC_NOT_IMPLEMENTED;
  m_connMonitorMode = mode;
  return NC_SUCCESSFUL;
}
