// The per-device C exports.  Each is a thin shim over the device object:
// a member read, one virtual call, or one call under the device mutex,
// counted for Quit and closed to exceptions.  The handle comes first in
// Connect, Disconnect, SetToDisconnect, IsConnected and ForceKeyFrame and
// last everywhere else.
#include <chrono>

#include "frame/export_gate.h"
#include "frame/network_camera.h"
#include "http/request_interrupt.h"
#include "platform/callconv.h"

// The handle is the device's plain address, so an export that takes it needs a device which Quit
// has not yet destroyed.
typedef CNetworkCamera* NC_Device;

namespace {

// Every per-device export runs its work through one of these: the export
// counts as in flight on the device (Quit waits for it), the camera requests
// it makes end when the device interrupts them, and no C++ exception (no
// memory, no thread) reaches the host, which gets the failure answer instead.
template <typename Failure, typename Work>
auto Guarded(NC_Device dev, Failure failure, Work&& work) -> decltype(work()) {
  // The answer has the type that work returns, and failure is converted to it: 0 becomes a
  // uint32_t for GetIP, and nullptr a const char* for GetProtocol.
  try {
    // The pass is made first and so is released last. A Quit made inside this export can leave the
    // device's destruction to that moment, and the interrupt scope, which refers to the device,
    // must be gone by then.
    ExportGate::Pass pass(dev->Gate());
    nc::http::InterruptScope scope(dev->Interrupt());
    return work();
  } catch (...) {
    // Also reached when the pass or the scope cannot be set up, in which case work has not run at
    // all.
    return failure;
  }
}

// The form for exports without a result, chosen by the missing failure argument. An exception is
// dropped, as there is no answer to report it with.
template <typename Work>
void Guarded(NC_Device dev, Work&& work) {
  try {
    ExportGate::Pass pass(dev->Gate());
    nc::http::InterruptScope scope(dev->Interrupt());
    work();
  } catch (...) {
  }
}

// A locked export that Quit closed the device mutex to: the device is being
// removed, and its streams go with it.
constexpr NC_Result kDeviceRemoved = NC_NOT_CONNECTED;

// How long a Quit from a host thread waits for the threads inside the
// device, and a Quit that leaves the device behind for the host callbacks
// in flight on other threads.  Each of those ends at Quit's mark and
// interrupt; the bound is for a host that holds one of them up.
constexpr std::chrono::seconds kQuitWait{10};

// Quit's part once no other thread is inside the device: every stream
// disconnected, the poll thread stopped, the modules' instances released,
// the device destroyed with its workers (each joined, or let go when this
// is its own thread).
void DestroyDevice(NC_Device dev) {
  try {
    dev->DeviceDisconnect();
    // The modules' threads may still be calling into the device; their
    // instances go before any part of the device is destroyed.
    dev->ReleaseProtocols();
  } catch (...) {
  }
  delete dev;
}

}  // namespace

// --- connection and device life ----------------------------------------------

NC_API NC_Result Connect(NC_Device dev, uint32_t index) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] {
    DeviceLock::Scope lock(dev->DeviceMutex());
    if (!lock) return kDeviceRemoved;
    return dev->Connect(index);
  });
}

NC_API NC_Result Disconnect(NC_Device dev, uint32_t index) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] {
    // The last stream's disconnect must not wait behind a connect that is
    // still talking to the camera under the device mutex: that connect's
    // requests end now, and it fails.  SetToDisconnect comes first: an
    // import that the last stream's disconnect stops ends as stopped.
    dev->SetToDisconnect(index);
    if (dev->IsLastStream(index)) dev->InterruptRequests();
    DeviceLock::Scope lock(dev->DeviceMutex());
    if (!lock) return kDeviceRemoved;
    return dev->Disconnect(index);
  });
}

// Takes no device mutex, so the host can call it while a connect is running.
NC_API void SetToDisconnect(NC_Device dev, uint32_t index) {
  Guarded(dev, [&] { dev->SetToDisconnect(index); });
}
// An exception reads as 0, the same answer as for a stream that is not connected.
NC_API int32_t IsConnected(NC_Device dev, uint32_t index) {
  return Guarded(dev, 0, [&] { return dev->IsConnected(index); });
}
NC_API int32_t IsCamConnected(NC_Device dev) {
  return Guarded(dev, 0, [&] { return dev->IsCamConnected() ? 1 : 0; });
}
NC_API NC_Result ForceKeyFrame(NC_Device dev, uint32_t index) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->ForceKeyFrame(index); });
}

NC_API NC_Result DeviceConnect(NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] {
    DeviceLock::Scope lock(dev->DeviceMutex());
    if (!lock) return kDeviceRemoved;
    return dev->DeviceConnect();
  });
}

NC_API void DeviceSetToDisconnect(NC_Device dev) {
  Guarded(dev, [&] { dev->DeviceSetToDisconnect(); });
}

NC_API NC_Result DeviceDisconnect(NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] {
    // Every stream goes, as with the last Disconnect.
    dev->InterruptRequests();
    DeviceLock::Scope lock(dev->DeviceMutex());
    if (!lock) return kDeviceRemoved;
    return dev->DeviceDisconnect();
  });
}

NC_API NC_Result UpdateData(NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] {
    DeviceLock::Scope lock(dev->DeviceMutex());
    if (!lock) return kDeviceRemoved;
    return dev->UpdateData();
  });
}

NC_API void Quit(NC_Device dev) {
  // The mark first: from here on the device starts no thread or import, and
  // whatever its threads and exports wait for ends.  A Quit on a host
  // thread outside the device then waits for every thread inside it to
  // leave and destroys it (their last reports reach the host meanwhile).  A
  // Quit from inside the device (a host callback of the poll, the import,
  // the upload, or of an export of this device on this thread) cannot wait
  // for itself: the device calls the host no more, the callbacks in flight
  // on other threads return, the destruction is left to the last thread
  // that leaves the device, and Quit returns.
  const auto deadline = std::chrono::steady_clock::now() + kQuitWait;
  try {
    dev->Quit();
  } catch (...) {
  }
  ExportGate& gate = dev->Gate();
  if (gate.HeldByThisThread() == 0 && gate.WaitForOtherThreadsUntil(deadline)) {
    DestroyDevice(dev);
    return;
  }
  dev->CloseHostCalls(deadline);
  try {
    gate.DestroyWhenIdle([dev] { DestroyDevice(dev); });
  } catch (...) {
    // No memory to leave the destruction behind: the device stays rather
    // than go under the threads still inside it.
  }
}

// --- identity ----------------------------------------------------------------

NC_API const char* GetIPAddr(NC_Device dev) {
  // The failure answer is an empty string and not null, so the host has text to read even after an
  // exception.
  return Guarded(dev, "", [&] { return dev->IpTextForHost(); });
}
NC_API uint32_t GetIP(NC_Device dev) {
  return Guarded(dev, 0, [&] { return dev->IpAddress(); });
}
NC_API int32_t GetId(NC_Device dev) {
  return Guarded(dev, 0, [&] { return dev->DeviceId(); });
}
NC_API const char* GetUser(NC_Device dev) {
  return Guarded(dev, "", [&] { return dev->User(); });
}
NC_API const char* GetPwd(NC_Device dev) {
  return Guarded(dev, "", [&] { return dev->Password(); });
}
NC_API uint32_t GetSigPort(NC_Device dev) {
  return Guarded(dev, 0, [&] { return dev->SigPort(); });
}
NC_API int32_t GetMountingType(NC_Device dev) {
  return Guarded(dev, 0, [&] { return dev->MountingType(); });
}

// The value goes out through the pointer and the result carries only the status. When the read
// throws, *out keeps what it held.
NC_API NC_Result GetVideoChannelIdx(uint16_t* out, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] {
    *out = dev->VideoChannel();
    return NC_SUCCESSFUL;
  });
}

// Needs no guard, as it takes no handle and touches no device.
NC_API NC_Result GetVideoChannelName() { return NC_NOT_IMPLEMENTED; }

NC_API NC_Result GetDeviceInformation(char* vendor, char* model, char* firmware, char* serial,
                                      char* info, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->GetDeviceInformation(vendor, model, firmware, serial, info); });
}

// --- stream configuration ----------------------------------------------------

NC_API NC_Result SetCodec(int32_t codec, uint32_t index, NC_Device dev) {
  // The stream setters take no device mutex. CVelmoraCamera::UpdateData later compares the
  // configured streams with the applied ones and rebuilds those that differ.
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SetCodec(codec, index); });
}
NC_API NC_Result SetResolution(const char* text, uint32_t index, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SetResolution(text, index); });
}
NC_API NC_Result SetProtocol(const char* text, uint32_t index, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] {
    dev->SetProtocol(text, index);
    // The device method's outcome is not passed on: the host gets 1 unless an exception was
    // caught.
    return 1;
  });
}
NC_API NC_Result SetUrl(const char* text, uint32_t index, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SetUrl(text, index); });
}
NC_API NC_Result SetAddInfo(int32_t value, uint32_t index, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SetAddInfo(value, index); });
}
NC_API void SetVideoPort(uint32_t port, uint32_t index, NC_Device dev) {
  Guarded(dev, [&] { dev->SetVideoPort(port, index); });
}
NC_API NC_Result SetVideoChannel(uint32_t channel, NC_Word ignored, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SetVideoChannel(channel, ignored); });
}
NC_API NC_Result SetAudioChannel(const char* text, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SetAudioChannel(text); });
}
NC_API NC_Result SetMountingType(int32_t type, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SetMountingType(type); });
}

// StreamAt gives null for an index without a stream, which is answered with 0. The host cannot
// tell this from a width of 0 or from a caught exception.
NC_API uint32_t GetWidth(uint32_t index, NC_Device dev) {
  return Guarded(dev, 0, [&] {
    const StreamConfig* s = dev->StreamAt(index);
    return s ? s->width : 0;
  });
}
NC_API uint32_t GetHeight(uint32_t index, NC_Device dev) {
  return Guarded(dev, 0, [&] {
    const StreamConfig* s = dev->StreamAt(index);
    return s ? s->height : 0;
  });
}
// A missing stream reads as codec 0 here, by the same rule as in GetWidth.
NC_API int32_t GetCodec(uint32_t index, NC_Device dev) {
  return Guarded(dev, 0, [&] {
    const StreamConfig* s = dev->StreamAt(index);
    return s ? s->codec : 0;
  });
}
NC_API const char* GetProtocol(uint32_t index, NC_Device dev) {
  return Guarded(dev, nullptr, [&] {
    const StreamConfig* s = dev->StreamAt(index);
    // Points into the stream's own string without a copy, so it holds only until that string
    // changes or the device goes. Unlike GetUrl, whose failure answer is "", this export can
    // return null.
    return s ? s->transport.c_str() : nullptr;
  });
}
NC_API const char* GetUrl(uint32_t index, NC_Device dev) {
  return Guarded(dev, "", [&] { return dev->UrlAt(index); });
}
NC_API int32_t GetAddInfo(uint32_t index, NC_Device dev) {
  return Guarded(dev, 0, [&] {
    const StreamConfig* s = dev->StreamAt(index);
    return s ? s->addInfo : 0;
  });
}
// Asks the device itself instead of reading the stream's configuration, so any fallback for the
// port is the device's decision.
NC_API uint32_t GetVideoPort(uint32_t index, NC_Device dev) {
  return Guarded(dev, 0, [&] { return dev->GetVideoPort(index); });
}

// --- host callback registration ----------------------------------------------

NC_API void SetVideoClbk(VideoClbk fn, void* param, void* context, NC_Device dev) {
  // The host gets both pointers back with each frame: CVelmoraCamera passes context as the first
  // argument and param as the last. Its override also registers the driver's callback again with
  // every existing protocol.
  Guarded(dev, [&] { dev->SetVideoClbk(fn, param, context); });
}
NC_API void SetAudioClbk(AudioClbk fn, void* param, void* context, NC_Device dev) {
  Guarded(dev, [&] { dev->SetAudioClbk(fn, param, context); });
}
NC_API void SetDisconnectClbk(DisconnectClbk fn, void* param, void* context, NC_Device dev) {
  Guarded(dev, [&] { dev->SetDisconnectClbk(fn, param, context); });
}
NC_API void SetDomeDataClbk(DomeDataClbk fn, void* param, void* context, NC_Device dev) {
  Guarded(dev, [&] { dev->SetDomeDataClbk(fn, param, context); });
}
// Both functions are registered in one call and share the same param and context.
NC_API void SetAlarmClbk(AlarmClbk fn, AlarmStateClbk stateFn, void* param, void* context,
                         NC_Device dev) {
  Guarded(dev, [&] { dev->SetAlarmClbk(fn, stateFn, param, context); });
}
NC_API void SetAuxClbk(AuxClbk fn, AuxStateClbk stateFn, void* param, void* context,
                       NC_Device dev) {
  Guarded(dev, [&] { dev->SetAuxClbk(fn, stateFn, param, context); });
}
NC_API void SetMetaDataClbk(MetaDataClbk fn, void* param, void* context, NC_Device dev) {
  Guarded(dev, [&] { dev->SetMetaDataClbk(fn, param, context); });
}
NC_API void SetConfigChangedClbk(ConfigChangedClbk fn, void* param, void* context,
                                 NC_Device dev) {
  Guarded(dev, [&] { dev->SetConfigChangedClbk(fn, param, context); });
}
NC_API void SetFwUploadClbk(FwUploadClbk fn, void* param, void* context, NC_Device dev) {
  Guarded(dev, [&] { dev->SetFwUploadClbk(fn, param, context); });
}
// The one registration here without a param; the context is all that is handed over with the
// function.
NC_API void SetErrorLogClbk(ErrorLogClbk fn, void* context, NC_Device dev) {
  Guarded(dev, [&] { dev->SetErrorLogClbk(fn, context); });
}
// Registers the import functions together, with one param and one context for the set. The third
// has no type here and is passed on as a bare pointer.
NC_API void SetImportClbk(ImportVideoClbk videoFn, ImportAudioClbk audioFn, void* thirdFn,
                          ImportStatusClbk statusFn, void* param, void* context, NC_Device dev) {
  Guarded(dev, [&] { dev->SetImportClbk(videoFn, audioFn, thirdFn, statusFn, param, context); });
}

// --- polling switches and capabilities ---------------------------------------

NC_API void SetMotionEnabled(int32_t on, NC_Device dev) {
  Guarded(dev, [&] { dev->SetMotionEnabled(on); });
}
NC_API void SetIOEnabled(int32_t on, NC_Device dev) {
  Guarded(dev, [&] { dev->SetIOEnabled(on); });
}
NC_API void SetCapabilities(NC_Word ignored1, uint32_t low, uint32_t high, NC_Word ignored4,
                            NC_Device dev) {
  Guarded(dev, [&] { dev->SetCapabilities(ignored1, low, high, ignored4); });
}

// --- pan/tilt/zoom, lens and presets -----------------------------------------

NC_API NC_Result Stop(NC_Device dev) {
  // None of the exports in this group takes the device mutex, so steering the camera does not wait
  // behind a connect that holds it. The device methods must therefore cope with running beside
  // one.
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->Stop(); });
}
// Has no device method of its own: it is a pan and tilt with both values at 0.
NC_API NC_Result StopPanTilt(NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->PanTilt(0, 0); });
}
NC_API NC_Result Move(int32_t direction, int32_t speed, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->Move(direction, speed); });
}
NC_API NC_Result Zoom(int32_t type, int32_t speed, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->Zoom(type, speed); });
}
NC_API NC_Result SetAutoIris(int32_t on, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SetAutoIris(on); });
}
NC_API NC_Result IncIris(int32_t type, int32_t step, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->IncIris(type, step); });
}
NC_API NC_Result SetAutoFocus(int32_t on, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SetAutoFocus(on); });
}
NC_API NC_Result IncFocus(int32_t type, int32_t step, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->IncFocus(type, step); });
}
NC_API NC_Result SavePreset(int32_t preset, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SavePreset(preset); });
}
NC_API NC_Result GoToPreset(int32_t preset, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->GoToPreset(preset); });
}
NC_API NC_Result PtzTour(int32_t kind, int32_t on, int32_t tour, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->PtzTour(kind, on, tour); });
}

// --- dome, output, messages, talk-back, configuration, firmware --------------

NC_API NC_Result SetDomeAuxState(NC_Word a, NC_Word b, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SetDomeAuxState(a, b); });
}
NC_API NC_Result SetWiperState(NC_Word value, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SetWiperState(value); });
}
NC_API NC_Result SetWashDome(NC_Word value, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SetWashDome(value); });
}
NC_API NC_Result SendOSDCommand(NC_Word value, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SendOSDCommand(value); });
}
NC_API NC_Result SetThermalDome(NC_Word value, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SetThermalDome(value); });
}
NC_API NC_Result ScrollThermalDome(NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->ScrollThermalDome(); });
}
NC_API NC_Result SendMsg(NC_Word a, NC_Word b, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SendMsg(a, b); });
}
NC_API NC_Result SetAuxValue(int32_t output, int32_t on, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SetAuxValue(output, on); });
}
// CVelmoraCamera copies the data before it returns, so the host may reuse its buffer at once.
// Success there means queued, not yet sent, and a chunk that does not fit the queue is refused
// with NC_COMMUNICATION_ERROR.
NC_API NC_Result SendTalk(int32_t a, const uint8_t* data, uint32_t length, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SendTalk(a, data, length); });
}
// In CVelmoraCamera, info may be null and is filled only when talk-back is turned on. Until a
// probe has found the talk port, both directions answer NC_CONNECTION_REFUSED. Turning it on waits
// for the connect, and since that counts as in flight, a Quit on another thread waits as well.
NC_API NC_Result TalkTurnOnOff(int32_t a, int32_t on, TalkInfo* info, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->TalkTurnOnOff(a, on, info); });
}
NC_API NC_Result GetConfigInfo(NC_Word a, NC_Word b, NC_Word c, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->GetConfigInfo(a, b, c); });
}
NC_API NC_Result GetConfiguration(uint8_t* buffer, uint32_t capacity, uint32_t* lengthOut,
                                  const char* hashIn, char* hashOut, uint32_t hashCapacity,
                                  NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->GetConfiguration(buffer, capacity, lengthOut, hashIn, hashOut, hashCapacity); });
}
NC_API NC_Result SendConfiguration(const uint8_t* buffer, uint32_t length, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SendConfiguration(buffer, length); });
}
NC_API NC_Result FirmwareUpgrade(const uint8_t* data, uint32_t length, uint32_t total,
                                 int32_t last, int32_t more, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->FirmwareUpgrade(data, length, total, last, more); });
}
NC_API NC_Result SET_DeviceBlob(NC_Word a, NC_Word b, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SET_DeviceBlob(a, b); });
}
NC_API NC_Result SET_ChannelBlob(NC_Word a, NC_Word b, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SET_ChannelBlob(a, b); });
}
NC_API NC_Result SET_EncoderBlob(NC_Word a, NC_Word b, NC_Word c, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SET_EncoderBlob(a, b, c); });
}
NC_API NC_Result SET_ProtocolBlob(NC_Word a, NC_Word b, NC_Word c, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SET_ProtocolBlob(a, b, c); });
}

// --- recording import --------------------------------------------------------

NC_API NC_Result StartImport(int32_t importId, NC_Word ignored, uint32_t startLo, uint32_t startHi,
                             uint32_t endLo, uint32_t endHi, int32_t bandwidth, int32_t extra,
                             NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->StartImport(importId, ignored, startLo, startHi, endLo, endHi, bandwidth, extra); });
}
NC_API NC_Result SetImportBandwidth(int32_t importId, int32_t bandwidth, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->SetImportBandwidth(importId, bandwidth); });
}
// Runs without the device mutex, so an import can be aborted while another thread is still
// connecting. Quit does not come through here but calls AbortImportWorker on the device.
NC_API NC_Result AbortImport(int32_t importId, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->AbortImport(importId); });
}
NC_API NC_Result ImportCamRemoteRecording(NC_Word ignored, int32_t mode, NC_Device dev) {
  return Guarded(dev, NC_INTERNAL_ERROR, [&] { return dev->ImportCamRemoteRecording(ignored, mode); });
}
