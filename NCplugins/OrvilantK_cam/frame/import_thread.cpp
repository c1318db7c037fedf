#include "frame/import_thread.h"

#include "frame/network_camera.h"
#include "platform/thread_start.h"

CNCImportThread::CNCImportThread(int64_t start, int64_t end, int32_t bandwidth, int32_t extra,
                                 int32_t importId, CNetworkCamera* camera)
    : m_camera(camera), m_bandwidth(bandwidth), m_extra(extra), m_importId(importId),
      m_start(start), m_end(end) {
  if (camera != nullptr) {
    m_thread = nc::platform::StartThread(kStackBytes, [this] { Run(); });
  }
}

CNCImportThread::~CNCImportThread() {
  m_abort = true;
  if (m_thread.joinable()) {
    try {
      m_thread.join();
    } catch (...) {
    }
  }
}

void CNCImportThread::Run() {
  // The import steps come with the import itself; until then an import ends
  // as soon as it starts.
  m_camera->m_importRunning = false;
}
