// The device object behind every handle of the camera plug-in.  A camera
// driver derives from it and overrides the virtual operations that need the
// camera; the base answers NC_NOT_IMPLEMENTED (2) for those.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "NCCommon.h"
#include "frame/alarm_state.h"
#include "frame/camera_address.h"
#include "frame/comm_protocol.h"
#include "frame/device_info_texts.h"
#include "frame/device_lock.h"
#include "frame/export_gate.h"
#include "frame/frame_clock.h"
#include "frame/frame_records.h"
#include "frame/host_callbacks.h"
#include "frame/host_word.h"
#include "frame/stream_config.h"
#include "http/request_interrupt.h"

namespace quillon_mtd {
class MetadataWriter;
}
class CNCMotionThread;
class CNCImportThread;

class CNetworkCamera {
 public:
  static constexpr std::size_t kStreamCount = 4;
  static constexpr std::size_t kCredentialCapacity = 257;  // 256 characters are too many
  static constexpr uint16_t kNoAudioChannel = 65535;
  // Address texts handed to the host before the current one that stay valid.
  static constexpr std::size_t kEarlierAddressesKept = 8;

  CNetworkCamera(int32_t deviceId, const char* user, const char* password, uint16_t sigPort,
                 const char* host);
  CNetworkCamera(const CNetworkCamera&) = delete;
  CNetworkCamera& operator=(const CNetworkCamera&) = delete;

  // Virtual operations, in slot order.
  virtual int32_t PollIO();                                                   // 0
  virtual int32_t PollEvents();                                               // 1
  virtual int32_t IsKeyFrame(const uint8_t* data, int32_t length, int32_t codec);  // 2
  virtual int32_t OnConnected();                                              // 3
  virtual bool GetConfigHash(std::string& hash);                              // 4
  virtual ~CNetworkCamera();                                                  // 5
  virtual int32_t GetDeviceInformation(char* vendor, char* model, char* firmware, char* serial,
                                       char* info);                           // 6
  virtual void SetVideoClbk(VideoClbk fn, void* param, void* context);        // 7
  virtual void SetAudioClbk(AudioClbk fn, void* param, void* context);        // 8
  virtual void SetDisconnectClbk(DisconnectClbk fn, void* param, void* context);  // 9
  virtual void SetDomeDataClbk(DomeDataClbk fn, void* param, void* context);  // 10
  virtual void SetAlarmClbk(AlarmClbk fn, AlarmStateClbk stateFn, void* param,
                            void* context);                                   // 11
  virtual void SetAuxClbk(AuxClbk fn, AuxStateClbk stateFn, void* param, void* context);  // 12
  virtual void SetMetaDataClbk(MetaDataClbk fn, void* param, void* context);  // 13
  virtual void SetConfigChangedClbk(ConfigChangedClbk fn, void* param, void* context);  // 14
  virtual void SetFwUploadClbk(FwUploadClbk fn, void* param, void* context);  // 15
  virtual int32_t DeviceConnect();                                            // 16
  virtual void DeviceSetToDisconnect();                                       // 17
  virtual int32_t DeviceDisconnect();                                         // 18
  virtual int32_t Connect(uint32_t index);                                    // 19
  virtual void SetToDisconnect(uint32_t index);                               // 20
  virtual int32_t Disconnect(uint32_t index);                                 // 21
  virtual int32_t ForceKeyFrame(uint32_t index);                              // 22
  virtual int32_t IsConnected(uint32_t index);                                // 23
  virtual bool IsCamConnected();                                              // 24
  virtual void Quit();                                                        // 25
  virtual int32_t SetCodec(int32_t codec, uint32_t index);                    // 26
  virtual int32_t SetResolution(const char* text, uint32_t index);            // 27
  virtual int32_t SetProtocol(const char* text, uint32_t index);              // 28
  virtual int32_t SetUrl(const char* text, uint32_t index);                   // 29
  virtual int32_t SetVideoChannel(uint32_t channel, NC_Word ignored);         // 30
  virtual int32_t SetAudioChannel(const char* text);                          // 31
  virtual int32_t SetAddInfo(int32_t value, uint32_t index);                  // 32
  virtual int32_t SetMountingType(int32_t type);                              // 33
  virtual void SetErrorLogClbk(ErrorLogClbk fn, void* context);               // 34
  virtual int32_t UpdateData();                                               // 35
  virtual int32_t RefreshEventSources();                                      // 36
  virtual void SetMotionEnabled(int32_t on);                                  // 37
  virtual int32_t SendMsg(NC_Word a, NC_Word b);                              // 38
  virtual int32_t Stop();                                                     // 39
  virtual int32_t Move(int32_t direction, int32_t speed);                     // 40
  virtual int32_t PanTilt(int32_t pan, int32_t tilt);                         // 41
  virtual int32_t Zoom(int32_t type, int32_t speed);                          // 42
  virtual int32_t SetAutoIris(int32_t on);                                    // 43
  virtual int32_t IncIris(int32_t type, int32_t step);                        // 44
  virtual int32_t SetAutoFocus(int32_t on);                                   // 45
  virtual int32_t IncFocus(int32_t type, int32_t step);                       // 46
  virtual int32_t SavePreset(int32_t preset);                                 // 47
  virtual int32_t GoToPreset(int32_t preset);                                 // 48
  virtual int32_t SetDomeAuxState(NC_Word a, NC_Word b);                      // 49
  virtual int32_t SetWiperState(NC_Word value);                               // 50
  virtual int32_t SetWashDome(NC_Word value);                                 // 51
  virtual int32_t SendOSDCommand(NC_Word value);                              // 52
  virtual int32_t SetThermalDome(NC_Word value);                              // 53
  virtual int32_t ScrollThermalDome();                                        // 54
  virtual uint16_t GetVideoPort(uint32_t index);                              // 55
  virtual void SetVideoPort(uint32_t port, uint32_t index);                   // 56
  virtual void SetCapabilities(NC_Word ignored1, uint32_t low, uint32_t high,
                               NC_Word ignored4);                             // 57
  virtual void SetIOEnabled(int32_t on);                                      // 58
  virtual int32_t SetAuxValue(int32_t output, int32_t on);                    // 59
  virtual int32_t GetConfigInfo(NC_Word a, NC_Word b, NC_Word c);             // 60
  virtual int32_t RefreshIOSources();                                         // 61
  virtual int32_t SendTalk(int32_t a, const uint8_t* data, uint32_t length);  // 62
  virtual int32_t TalkTurnOnOff(int32_t a, int32_t on, TalkInfo* info);       // 63
  virtual int32_t PtzTour(int32_t kind, int32_t on, int32_t tour);            // 64
  virtual int32_t OnStreamEvent(const uint8_t* data, int32_t length, uint32_t timeLo,
                                uint32_t timeHi, NC_Word reserved, int32_t type);  // 65
  virtual int32_t SET_DeviceBlob(NC_Word a, NC_Word b);                       // 66
  virtual int32_t SET_ChannelBlob(NC_Word a, NC_Word b);                      // 67
  virtual int32_t SET_EncoderBlob(NC_Word a, NC_Word b, NC_Word c);           // 68
  virtual int32_t SET_ProtocolBlob(NC_Word a, NC_Word b, NC_Word c);          // 69
  virtual void DisconnectAll();                                               // 70
  virtual int32_t GetConfiguration(uint8_t* buffer, uint32_t capacity, uint32_t* lengthOut,
                                   const char* hashIn, char* hashOut,
                                   uint32_t hashCapacity);                    // 71
  virtual int32_t SendConfiguration(const uint8_t* buffer, uint32_t length);  // 72
  virtual int32_t FirmwareUpgrade(const uint8_t* data, uint32_t length, uint32_t total,
                                  int32_t last, int32_t more);                // 73
  virtual int64_t GetCameraTime();                                            // 74
  virtual int32_t PrepareImport(int32_t importId, int32_t zero, uint32_t startLo,
                                uint32_t startHi, uint32_t endLo, uint32_t endHi,
                                uint32_t offsetLo, uint32_t offsetHi, int32_t bandwidth,
                                int32_t extra);                               // 75
  virtual int32_t ImportNext(int32_t importId, int32_t zero, uint32_t startLo, uint32_t startHi,
                             uint32_t endLo, uint32_t endHi, int32_t bandwidth, int32_t extra,
                             uint32_t* bytes);                                // 76
  virtual void SetImportClbk(ImportVideoClbk videoFn, ImportAudioClbk audioFn, void* thirdFn,
                             ImportStatusClbk statusFn, void* param, void* context);  // 77
  virtual int32_t StartImport(int32_t importId, NC_Word ignored, uint32_t startLo,
                              uint32_t startHi, uint32_t endLo, uint32_t endHi,
                              int32_t bandwidth, int32_t extra);              // 78
  virtual int32_t SetImportBandwidth(int32_t importId, int32_t bandwidth);    // 79
  virtual int32_t AbortImport(int32_t importId);                              // 80
  virtual int32_t ImportCamRemoteRecording(NC_Word ignored, int32_t mode);    // 81

  // Resolves m_hostName and publishes the result as the camera's address;
  // true when its text changed.  Only construction and Connect (under the
  // device mutex) call it, so one resolution is published at a time.
  bool ResolveHost();

  // The camera's address.  Connect may publish a new one on a host thread
  // while the poll thread, the import and the I/O worker build requests from
  // it: take one snapshot per operation and build every URL and socket of
  // that operation from that snapshot, never from two reads.
  std::shared_ptr<const CameraAddress> Address() const;
  // Its dotted text (the camera address in the driver's URLs), a copy.
  std::string IpText() const { return Address()->text; }
  uint32_t IpAddress() const { return Address()->netOrder; }
  // The dotted text for the host (GetIPAddr): the pointer stays valid while
  // the device lives, also after the address changes (the last few are kept).
  const char* IpTextForHost() const;

  // Alarm and output state, fed by the module callbacks and the driver.
  void AddAlarm(uint32_t number, const char* name, int32_t type, int32_t initialState);
  void SetAlarm(uint32_t id, const char* name, int32_t type, int32_t initialState);
  void RemoveAlarm(uint32_t id);
  void ChangeAlarmState(uint32_t number, int32_t type, int32_t state, NC_Word x = 0,
                        NC_Word y = 0, NC_Word z = 0);
  void SetAlarmState(uint32_t id, int32_t state, NC_Word x, NC_Word y, NC_Word z);
  void ExpireAlarms(int64_t before);
  void SetAux(uint32_t id, const char* name, int32_t initialState);
  void RemoveAux(uint32_t id);
  void ExpireAux(int64_t before);
  void SetAuxState(uint32_t id, int32_t state);
  // Alarm id of source number n: motion areas above 8 move up by 100,
  // inputs and tamper by 8.
  static uint32_t AlarmIdOf(uint32_t number, int32_t type);

  // Metadata, through the device's metadata writer.
  void SetMotionLevel(int32_t level, uint32_t number);
  void FeedAnalytics(const uint8_t* grid);
  void SendMetadata();
  void InitMetadataWriter(int32_t width, int32_t height);

  // One poll of the poll thread.
  void Poll();

  // The stream's protocol wrapper, or null; a shared copy, so a concurrent
  // ReplaceProtocol never destroys a wrapper while it is in use.
  std::shared_ptr<INC_CommProtocol> ProtocolAt(uint32_t index) const;
  // Releases every stream's wrapper, each destroying its module instance,
  // so that no module thread calls into the device after this returns.
  // Quit does this before the device is destroyed.
  void ReleaseProtocols();
  // Installs (or clears, with null) the wrapper of a stream index; the
  // previous wrapper is released outside the small lock.  For UpdateData.
  void ReplaceProtocol(uint32_t index, std::shared_ptr<INC_CommProtocol> protocol);

  // Static callbacks registered with the protocol modules.
  static int32_t NC_STDCALL OnVideoFrame(const uint8_t* data, int32_t length, NC_Word reserved,
                                         uint32_t timeLo, uint32_t timeHi, NC_Word ignored,
                                         FrameInfo* info, int32_t streamIndex, void* camera);
  static int32_t NC_STDCALL OnAudioData(NC_Word v1, NC_Word v2, NC_Word v3, NC_Word v4,
                                        NC_Word v5, int32_t codec, int32_t rate, NC_Word flag,
                                        const uint8_t* block, int32_t blockLength, void* camera);
  static int32_t NC_STDCALL OnDomeData(NC_Word value, void* camera);
  static int32_t NC_STDCALL OnStreamNoop(void* camera);
  static int32_t NC_STDCALL OnAlarm(int32_t id, NC_Word on, const char* name,
                                    int32_t initialState, int32_t alarmType, void* camera);
  static int32_t NC_STDCALL OnAlarmState(int32_t state, int32_t id, NC_Word x, NC_Word y,
                                         NC_Word z, void* camera);
  static int32_t NC_STDCALL OnAux(int32_t id, NC_Word on, const char* name, int32_t initialState,
                                  void* camera);
  static int32_t NC_STDCALL OnAuxState(int32_t state, int32_t id, void* camera);
  static int32_t NC_STDCALL OnProtocolEvent(NC_Word v1, NC_Word v2, NC_Word v3, NC_Word v4,
                                            NC_Word v5, NC_Word v6, void* camera);
  static int32_t NC_STDCALL OnConfigChanged(void* camera, const char* value);

  // Read by the exports.
  int32_t DeviceId() const { return m_deviceId; }
  const char* User() const { return m_user; }
  const char* Password() const { return m_password; }
  uint16_t SigPort() const { return m_sigPort; }
  int32_t MountingType() const { return m_mountingType; }
  uint16_t VideoChannel() const { return m_videoChannel; }
  const StreamConfig* StreamAt(uint32_t index) const {
    return index < m_streams.size() ? &m_streams[index] : nullptr;
  }
  const char* UrlAt(uint32_t index) const {
    return index < m_urls.size() ? m_urls[index].c_str() : "";
  }
  // A copy of the import registration, read by the import worker and the
  // poll thread while a host thread may replace it.
  ImportClbkReg ImportRegistration() const;
  // Copies of the video and audio registrations, read for each delivery by
  // the stream and import threads while a host thread may replace them.
  ClbkReg<VideoClbk> VideoRegistration() const;
  ClbkReg<AudioClbk> AudioRegistration() const;
  // The device mutex: the outermost lock of the device.
  DeviceLock& DeviceMutex() { return m_deviceMutex; }
  // The threads inside the device's code (its exports in flight, and its
  // poll thread, import worker and upload thread while they work for it),
  // which Quit waits for or leaves the destruction to.
  ExportGate& Gate() { return m_exportGate; }
  bool IsQuitting() const { return m_quitting.load() != 0; }
  // Every host callback of the device goes through here: none is made once
  // the host calls are closed, and each one in flight counts, so that
  // closing them can wait for those on other threads to return.
  template <typename Fn, typename... Args>
  void CallHost(Fn fn, Args... args) {
    if (fn == nullptr) return;
    // Counted before the look at the flag: a close that set it either sees
    // this call in flight or this call sees the flag.
    ExportGate::Pass inFlight(m_hostCallGate);
    if (m_hostCallsClosed.load()) return;
    fn(args...);
  }
  // For a Quit that returns before the device is destroyed: no host
  // callback of the device is made from now on, and the ones in flight on
  // other threads have returned when this does (or the deadline passed);
  // true when none is left.
  bool CloseHostCalls(ExportGate::TimePoint deadline) {
    m_hostCallsClosed = true;
    return m_hostCallGate.WaitForOtherThreadsUntil(deadline);
  }
  // The interrupt of the camera requests made for this device: current in
  // every export and on the poll thread (and wherever else a thread works
  // for the device, through an InterruptScope).
  nc::http::RequestInterrupt& Interrupt() { return m_requestInterrupt; }
  // Ends every request in flight for the device (Quit, the last Disconnect).
  void InterruptRequests() { m_requestInterrupt.Trigger(); }
  // Sets the running import worker's abort flag, so that an import whose
  // download Quit interrupts ends as aborted rather than as failed.
  void AbortImportWorker();
  // True when disconnecting stream index leaves no stream connected.
  bool IsLastStream(uint32_t index) const {
    return index >= 32 || (m_connectedStreams.load() & ~(1u << index)) == 0;
  }

  // The clock of the alarm stamps and the poll thread; the system clock
  // unless a test sets another before the first Connect.
  IFrameClock& Clock() const { return *m_clock; }
  void SetClock(IFrameClock* clock) { m_clock = clock != nullptr ? clock : &SystemFrameClock(); }

 protected:
  // Starts the poll thread; false (and no thread) when it cannot be started.
  bool StartMotionThread();
  // Stops and joins the poll thread, if any, ending its request in flight
  // (lets it go instead when called on it, the camera destroyed from there).
  void StopMotionThread();
  // The current or last import worker (null before the first import).
  std::shared_ptr<CNCImportThread> ImportWorker() const;
  // Aborts and joins the import worker, if any (lets it go instead when
  // called on it): a driver does this before its own members go, since the
  // worker calls its import slots.
  void StopImportThread();
  void SendDataDocumentLocked();

  // First, so that they outlive every other member and every thread that
  // works for the device.
  ExportGate m_exportGate;
  ExportGate m_hostCallGate;
  nc::http::RequestInterrupt m_requestInterrupt;
  std::shared_ptr<quillon_mtd::MetadataWriter> m_metadataWriter;
  DeviceLock m_deviceMutex;
  int32_t m_deviceId = 0;
  // The published address and the ones before it, whose texts the host may
  // still hold; read and replaced under m_addressMutex only.
  mutable std::mutex m_addressMutex;
  std::shared_ptr<const CameraAddress> m_address;
  std::deque<std::shared_ptr<const CameraAddress>> m_earlierAddresses;
  std::string m_hostName;
  bool m_addressChanged = false;
  char m_user[kCredentialCapacity] = {};
  char m_password[kCredentialCapacity] = {};
  std::array<std::string, kStreamCount> m_urls;
  uint16_t m_sigPort = 0;
  uint16_t m_videoChannel = 0;
  int32_t m_mountingType = 1;
  uint16_t m_audioChannel = kNoAudioChannel;
  uint16_t m_appliedVideoChannel = 65535;
  int32_t m_appliedMountingType = 1;
  int32_t m_appliedAudioChannel = -1;
  std::atomic<int32_t> m_quitting{0};
  std::atomic<bool> m_hostCallsClosed{false};
  std::array<StreamConfig, kStreamCount> m_streams;
  std::array<StreamConfig, kStreamCount> m_appliedStreams;
  // Written under the device mutex; the Disconnect export reads it before
  // it takes the mutex.
  std::atomic<uint32_t> m_connectedStreams{0};
  int32_t m_movePending = 0;
  int32_t m_panSpeed = 0;
  int32_t m_tiltSpeed = 0;
  int32_t m_zoomSpeed = 0;
  int32_t m_autoIris = 1;
  int32_t m_irisPosition = 0;
  int32_t m_autoFocus = 1;
  int32_t m_focusPosition = 0;
  int32_t m_movePercent[4] = {100, 100, 100, 100};
  bool m_useMotionThread = true;
  // Written by the host thread while the poll thread may read it.
  std::atomic<CNCMotionThread*> m_motionThread{nullptr};
  // Held while the poll thread object is made or destroyed, so that Quit
  // can wake the thread without racing its destruction.
  std::mutex m_motionThreadMutex;
  std::string m_metadataXml;
  std::mutex m_alarmMutex;
  std::map<uint32_t, AlarmEntry> m_alarms;
  bool m_expireAlarms = true;
  uint64_t m_capabilities = 0;
  int32_t m_metadataWidth = 100;
  int32_t m_metadataHeight = 100;
  bool m_motionGridAllowed = false;
  std::mutex m_auxMutex;
  std::map<uint32_t, AuxEntry> m_auxOutputs;
  bool m_expireAux = true;
  int32_t m_motionEnabled = 0;
  int32_t m_ioEnabled = 0;
  int32_t m_configCheckPeriod = 0;
  // Set by the driver's connect while the poll thread counts it.
  std::atomic<int32_t> m_configCheckCounter{0};
  std::string m_configHash;
  mutable std::mutex m_mediaClbkMutex;
  ClbkReg<VideoClbk> m_videoClbk;
  ClbkReg<AudioClbk> m_audioClbk;
  ClbkReg<DisconnectClbk> m_disconnectClbk;
  ClbkReg<DomeDataClbk> m_domeDataClbk;
  ClbkPairReg<AlarmClbk, AlarmStateClbk> m_alarmClbk;
  ClbkPairReg<AuxClbk, AuxStateClbk> m_auxClbk;
  std::mutex m_metadataMutex;
  ClbkReg<MetaDataClbk> m_metaDataClbk;
  ClbkReg<ConfigChangedClbk> m_configChangedClbk;
  ClbkReg<FwUploadClbk> m_fwUploadClbk;
  ErrorLogClbkReg m_errorLogClbk;
  int64_t m_lastPollBlock = 0;
  // Guards the entries of m_protocols only.  Module threads, the poll
  // thread and unlocked exports read the entries while UpdateData may
  // replace them: read through ProtocolAt, write through ReplaceProtocol.
  mutable std::mutex m_protocolsMutex;
  std::array<std::shared_ptr<INC_CommProtocol>, kStreamCount> m_protocols;
  GuardedDeviceInfo m_deviceInfo;
  mutable std::mutex m_importClbkMutex;
  ImportClbkReg m_importClbk;
  bool m_importSupported = false;
  std::atomic<bool> m_importRunning{false};
  // Set by a host thread while the poll thread may read it.
  std::atomic<int32_t> m_connMonitorMode{-1};
  // Replaced by StartImport while other host threads and the driver read
  // it: each access through the atomic shared_ptr functions.
  std::shared_ptr<CNCImportThread> m_importThread;
  IFrameClock* m_clock = &SystemFrameClock();

  friend class CNCImportThread;
};
