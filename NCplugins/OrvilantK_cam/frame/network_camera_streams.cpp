// Connecting and disconnecting one stream index, and the base UpdateData
// that registers the plug-in's callbacks with every stream's protocol.
#include <memory>

#include "frame/motion_thread.h"
#include "frame/network_camera.h"

int32_t CNetworkCamera::Connect(uint32_t index) {
  if (index >= m_protocols.size()) return NC_INVALID_DATA;
  // When ResolveHost returns true, the callbacks and applied settings are renewed before the
  // protocol object is fetched and connected below.
  if (ResolveHost()) UpdateData();
  int32_t result = NC_SUCCESSFUL;
  // A stream with no protocol object skips this step and still counts as connected.
  if (const auto p = ProtocolAt(index)) {
    result = p->Connect();
    if (result != NC_SUCCESSFUL && result != NC_PROTOCOL_CONNECTED) return result;
  }
  // Only the first stream to connect does the setup the streams share; OnConnected runs while the
  // mask is still 0.
  if (m_connectedStreams == 0) {
    InitMetadataWriter(m_metadataWidth, m_metadataHeight);
    if (m_motionThread.load() == nullptr) {
      m_lastPollBlock = 0;
      if (m_useMotionThread && !StartMotionThread()) {
        // No poll thread, no connection: the stream goes back to where it was.
        if (const auto p = ProtocolAt(index)) p->Disconnect();
        return NC_INTERNAL_ERROR;
      }
    }
    OnConnected();
  }
  // One bit per stream index: with stream 0 connected, index 2 turns the mask from 1 into 5.
  m_connectedStreams |= 1u << index;
  return result;
}

bool CNetworkCamera::StartMotionThread() {
  std::lock_guard<std::mutex> lock(m_motionThreadMutex);
  try {
    auto thread = std::make_unique<CNCMotionThread>(this);
    m_motionThread = thread.get();
    thread->Start();
    thread.release();
    return true;
  } catch (...) {
    // Out of threads or memory: the object that never ran is gone again.
    m_motionThread = nullptr;
    return false;
  }
}

void CNetworkCamera::SetToDisconnect(uint32_t index) {
  if (const auto p = ProtocolAt(index)) p->SetToDisconnect();
}

int32_t CNetworkCamera::Disconnect(uint32_t index) {
  SetToDisconnect(index);
  if (index >= m_protocols.size()) return NC_INVALID_DATA;
  int32_t result = NC_SUCCESSFUL;
  if (const auto p = ProtocolAt(index)) result = p->Disconnect();
  // The bit is cleared even if the protocol reports an error. From mask 5, disconnecting index 0
  // leaves 4 and the thread running; index 2 then leaves 0 and stops it.
  m_connectedStreams &= ~(1u << index);
  if (m_connectedStreams == 0) StopMotionThread();
  return result;
}

int32_t CNetworkCamera::UpdateData() {
  for (uint32_t i = 0; i < kStreamCount; ++i) {
    const auto p = ProtocolAt(i);
    if (!p) continue;
    // The this pointer passed here comes back to each static callback as its camera argument.
    p->SetVideoClbk(&CNetworkCamera::OnVideoFrame, this);
    p->SetAudioClbk(&CNetworkCamera::OnAudioData, this);
    p->SetAlarmClbk(&CNetworkCamera::OnAlarm, &CNetworkCamera::OnAlarmState, this);
    p->SetNoopClbk(&CNetworkCamera::OnStreamNoop, this);
    p->SetAuxClbk(&CNetworkCamera::OnAux, &CNetworkCamera::OnAuxState, this);
    p->SetDomeDataClbk(&CNetworkCamera::OnDomeData, this);
    p->SetEventClbk(&CNetworkCamera::OnProtocolEvent, this);
    p->SetConfigChangedClbk(&CNetworkCamera::OnConfigChanged, this);
  }
  // Records which settings the streams now run with.
  m_appliedStreams = m_streams;
  m_appliedVideoChannel = m_videoChannel;
  m_appliedAudioChannel = static_cast<int32_t>(static_cast<uint32_t>(m_audioChannel));
  m_appliedMountingType = m_mountingType;
  m_addressChanged = false;
  return NC_SUCCESSFUL;
}
