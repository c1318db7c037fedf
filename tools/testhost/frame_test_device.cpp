/*
 * Puts a scriptable device on the camera base class: apart from UpdateData, each override first
 * writes its name and arguments through Note, then goes on to the base or answers with a fixed
 * value or one the test has set. Note also runs the test's hook on the calling thread, so a test
 * can act in the middle of a call. One mutex guards the log, the hash and the hook, and it is not
 * held while the hook runs.
 */
#include "frame_test_device.h"

#include <utility>

namespace testhost {

FrameTestDevice::FrameTestDevice(int32_t deviceId, const char* user, const char* password,
                                 uint16_t sigPort, const char* host)
    : CNetworkCamera(deviceId, user, password, sigPort, host) {}

int32_t FrameTestDevice::UpdateData() {
  const bool all = m_addressChanged || m_audioChannel != m_appliedAudioChannel || rebuildEveryUpdate;
  for (uint32_t i = 0; i < kStreamCount; ++i) {
    const StreamConfig& s = m_streams[i];
    // An unchanged stream still goes on when it has no wrapper; one without a transport then just
    // has its empty slot cleared again.
    if (!all && s == m_appliedStreams[i] && ProtocolAt(i)) continue;
    if (s.transport.empty()) {
      ReplaceProtocol(i, nullptr);
      continue;
    }
    const bool web = s.transport == "Motion Jpeg" || s.transport == "Web based";
    // Release the old wrapper first, as a driver does before rebuilding.
    ReplaceProtocol(i, nullptr);
    ReplaceProtocol(i, CreateCommProtocol(web ? "Web based" : "RTSP", IpAddress(),
                                          web ? 0u : 0x10000u, m_user, m_password,
                                          m_urls[i].c_str(), s.videoPort, 0, nullptr, i, this));
  }
  return CNetworkCamera::UpdateData();
}

void FrameTestDevice::Note(std::string entry) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(logMutex_);
    log_.push_back(entry);
    // The hook is copied here and run after the lock is released, because logMutex_ is not
    // recursive: a hook that calls Log or SetOnHook would otherwise block on itself.
    hook = onHook_;
  }
  if (hook) hook(entry);
}

std::vector<std::string> FrameTestDevice::Log() const {
  std::lock_guard<std::mutex> lock(logMutex_);
  return log_;
}

void FrameTestDevice::ClearLog() {
  std::lock_guard<std::mutex> lock(logMutex_);
  log_.clear();
}

void FrameTestDevice::SetConfigHash(const std::string& hash) {
  std::lock_guard<std::mutex> lock(logMutex_);
  configHash_ = hash;
}

void FrameTestDevice::SetOnHook(std::function<void(const std::string&)> fn) {
  std::lock_guard<std::mutex> lock(logMutex_);
  onHook_ = std::move(fn);
}

int32_t FrameTestDevice::PanTilt(int32_t pan, int32_t tilt) {
  Note("PanTilt(" + std::to_string(pan) + "," + std::to_string(tilt) + ")");
  // The base still gets the move, but its result is dropped in favour of panTiltResult.
  CNetworkCamera::PanTilt(pan, tilt);
  return panTiltResult;
}

int32_t FrameTestDevice::SetAutoIris(int32_t on) {
  Note("SetAutoIris(" + std::to_string(on) + ")");
  return CNetworkCamera::SetAutoIris(on);
}

int32_t FrameTestDevice::SetAutoFocus(int32_t on) {
  Note("SetAutoFocus(" + std::to_string(on) + ")");
  return CNetworkCamera::SetAutoFocus(on);
}

void FrameTestDevice::SetToDisconnect(uint32_t index) {
  Note("SetToDisconnect(" + std::to_string(index) + ")");
  CNetworkCamera::SetToDisconnect(index);
}

int32_t FrameTestDevice::OnConnected() {
  Note("OnConnected()");
  return CNetworkCamera::OnConnected();
}

int32_t FrameTestDevice::OnStreamEvent(const uint8_t* data, int32_t length, uint32_t timeLo,
                                       uint32_t timeHi, NC_Word reserved, int32_t type) {
  // The buffer's address is logged as a number and its bytes are not read; the base is not called.
  Note("OnStreamEvent(" + std::to_string(reinterpret_cast<NC_Word>(data)) + "," +
       std::to_string(length) + "," + std::to_string(timeLo) + "," + std::to_string(timeHi) +
       "," + std::to_string(reserved) + "," + std::to_string(type) + ")");
  return streamEventResult;
}

bool FrameTestDevice::GetConfigHash(std::string& hash) {
  Note("GetConfigHash()");
  // Taken only after Note, which locks the same mutex; a hash set by the hook is therefore already
  // seen by this call. On false, hash is left as it was.
  std::lock_guard<std::mutex> lock(logMutex_);
  if (configHash_.empty()) return false;
  hash = configHash_;
  return true;
}

int32_t FrameTestDevice::RefreshIOSources() {
  Note("RefreshIOSources()");
  return 0;
}

int32_t FrameTestDevice::RefreshEventSources() {
  Note("RefreshEventSources()");
  return 0;
}

int32_t FrameTestDevice::PollEvents() {
  Note("PollEvents()");
  return 0;
}

int32_t FrameTestDevice::SetAuxValue(int32_t output, int32_t on) {
  Note("SetAuxValue(" + std::to_string(output) + "," + std::to_string(on) + ")");
  SetAuxState(static_cast<uint32_t>(output), on);
  return 0;
}

int32_t FrameTestDevice::PollIO() {
  Note("PollIO()");
  return 0;
}

}  // namespace testhost
