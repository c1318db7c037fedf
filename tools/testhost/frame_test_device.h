// A small device on the frame's base object, standing in for a camera
// driver: its UpdateData builds one protocol wrapper per configured stream,
// and its hooks log their calls.  The state a test checks is made visible.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "frame/network_camera.h"

namespace testhost {

class FrameTestDevice : public CNetworkCamera {
 public:
  FrameTestDevice(int32_t deviceId, const char* user, const char* password, uint16_t sigPort,
                  const char* host);

  // Rebuilds the wrapper of every stream whose configuration changed (or
  // every stream after an address change): "Motion Jpeg" streams on the
  // module "Web based", every other transport on "RTSP"; a stream without a
  // transport has no wrapper.  Then the base registration.
  int32_t UpdateData() override;

  int32_t PanTilt(int32_t pan, int32_t tilt) override;
  int32_t SetAutoIris(int32_t on) override;
  int32_t SetAutoFocus(int32_t on) override;
  void SetToDisconnect(uint32_t index) override;
  int32_t OnConnected() override;
  int32_t OnStreamEvent(const uint8_t* data, int32_t length, uint32_t timeLo, uint32_t timeHi,
                        NC_Word reserved, int32_t type) override;
  bool GetConfigHash(std::string& hash) override;
  int32_t RefreshIOSources() override;
  int32_t RefreshEventSources() override;
  int32_t PollEvents() override;
  int32_t PollIO() override;
  // Switches an output as a driver does: the new state goes to SetAuxState.
  int32_t SetAuxValue(int32_t output, int32_t on) override;

  // Every hook call, as "Name(args)", in order.
  std::vector<std::string> Log() const;
  void ClearLog();
  // What GetConfigHash answers next (an empty text: no hash).
  void SetConfigHash(const std::string& hash);
  // Called with each log entry as the hook runs, e.g. to move a test clock
  // during a poll or to stop the poll inside a hook.
  void SetOnHook(std::function<void(const std::string& entry)> fn);
  int32_t panTiltResult = 0;
  int32_t streamEventResult = 77;
  bool rebuildEveryUpdate = false;
  // Pretend the device has an import capability.
  void SetImportSupported(bool on) { m_importSupported = on; }
  // The device information the driver would read from the camera.
  void SetDeviceInfo(const DeviceInfoTexts& info) { m_deviceInfo.Set(info); }
  CNCMotionThread* MotionThread() const { return m_motionThread.load(); }
  bool HasMetadataWriter() const { return static_cast<bool>(m_metadataWriter); }

  using CNetworkCamera::m_addressChanged;
  using CNetworkCamera::m_alarms;
  using CNetworkCamera::m_appliedAudioChannel;
  using CNetworkCamera::m_appliedMountingType;
  using CNetworkCamera::m_appliedStreams;
  using CNetworkCamera::m_appliedVideoChannel;
  using CNetworkCamera::m_audioChannel;
  using CNetworkCamera::m_autoFocus;
  using CNetworkCamera::m_autoIris;
  using CNetworkCamera::m_auxOutputs;
  using CNetworkCamera::m_capabilities;
  using CNetworkCamera::m_configCheckCounter;
  using CNetworkCamera::m_configCheckPeriod;
  using CNetworkCamera::m_configHash;
  using CNetworkCamera::m_connectedStreams;
  using CNetworkCamera::m_connMonitorMode;
  using CNetworkCamera::m_focusPosition;
  using CNetworkCamera::m_hostName;
  using CNetworkCamera::m_ioEnabled;
  using CNetworkCamera::m_irisPosition;
  using CNetworkCamera::m_lastPollBlock;
  using CNetworkCamera::m_motionEnabled;
  using CNetworkCamera::m_motionGridAllowed;
  using CNetworkCamera::m_movePending;
  using CNetworkCamera::m_panSpeed;
  using CNetworkCamera::m_quitting;
  using CNetworkCamera::m_streams;
  using CNetworkCamera::m_tiltSpeed;
  using CNetworkCamera::m_zoomSpeed;

 private:
  void Note(std::string entry);

  mutable std::mutex logMutex_;
  std::vector<std::string> log_;
  std::string configHash_;
  std::function<void(const std::string&)> onHook_;
};

}  // namespace testhost
