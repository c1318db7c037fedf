// The camera plug-in's exports as the host sees them: one typed function
// pointer per export, bound by its undecorated name.  The handle is opaque.
#pragma once

#include <cstdint>

#include "frame/frame_records.h"
#include "frame/host_callbacks.h"
#include "frame/protocol_module.h"
#include "plugin_library.h"

namespace testhost {

// A plain void pointer, so the compiler cannot tell a handle from a callback context: SetVideoClbk
// takes two void pointers right before it, and swapping them with the handle compiles. Its
// position also varies. Connection calls such as Connect(dev, 0) take it first, while setters such
// as SetCodec(6, 0, dev) take it last. GetVideoChannelName, SetProtInt and getEngineVersion take
// no handle, so they do not concern a single device.
typedef void* DevHandle;

// X(name, result, parameter list)
#define TESTHOST_CAM_EXPORTS(X)                                                                  \
  X(Connect, int32_t, (DevHandle, uint32_t))                                                     \
  X(Disconnect, int32_t, (DevHandle, uint32_t))                                                  \
  X(SetToDisconnect, void, (DevHandle, uint32_t))                                                \
  X(IsConnected, int32_t, (DevHandle, uint32_t))                                                 \
  X(IsCamConnected, int32_t, (DevHandle))                                                        \
  X(ForceKeyFrame, int32_t, (DevHandle, uint32_t))                                               \
  X(DeviceConnect, int32_t, (DevHandle))                                                         \
  X(DeviceSetToDisconnect, void, (DevHandle))                                                    \
  X(DeviceDisconnect, int32_t, (DevHandle))                                                      \
  X(UpdateData, int32_t, (DevHandle))                                                            \
  X(Quit, void, (DevHandle))                                                                     \
  X(GetIPAddr, const char*, (DevHandle))                                                         \
  X(GetIP, uint32_t, (DevHandle))                                                                \
  X(GetId, int32_t, (DevHandle))                                                                 \
  X(GetUser, const char*, (DevHandle))                                                           \
  X(GetPwd, const char*, (DevHandle))                                                            \
  X(GetSigPort, uint32_t, (DevHandle))                                                           \
  X(GetMountingType, int32_t, (DevHandle))                                                       \
  X(GetVideoChannelIdx, int32_t, (uint16_t*, DevHandle))                                         \
  X(GetVideoChannelName, int32_t, ())                                                            \
  X(GetDeviceInformation, int32_t, (char*, char*, char*, char*, char*, DevHandle))               \
  X(SetCodec, int32_t, (int32_t, uint32_t, DevHandle))                                           \
  X(SetResolution, int32_t, (const char*, uint32_t, DevHandle))                                  \
  X(SetProtocol, int32_t, (const char*, uint32_t, DevHandle))                                    \
  X(SetUrl, int32_t, (const char*, uint32_t, DevHandle))                                         \
  X(SetAddInfo, int32_t, (int32_t, uint32_t, DevHandle))                                         \
  X(SetVideoPort, void, (uint32_t, uint32_t, DevHandle))                                         \
  X(SetVideoChannel, int32_t, (uint32_t, NC_Word, DevHandle))                                    \
  X(SetAudioChannel, int32_t, (const char*, DevHandle))                                          \
  X(SetMountingType, int32_t, (int32_t, DevHandle))                                              \
  X(GetWidth, uint32_t, (uint32_t, DevHandle))                                                   \
  X(GetHeight, uint32_t, (uint32_t, DevHandle))                                                  \
  X(GetCodec, int32_t, (uint32_t, DevHandle))                                                    \
  X(GetProtocol, const char*, (uint32_t, DevHandle))                                             \
  X(GetUrl, const char*, (uint32_t, DevHandle))                                                  \
  X(GetAddInfo, int32_t, (uint32_t, DevHandle))                                                  \
  X(GetVideoPort, uint32_t, (uint32_t, DevHandle))                                               \
  X(SetVideoClbk, void, (VideoClbk, void*, void*, DevHandle))                                    \
  X(SetAudioClbk, void, (AudioClbk, void*, void*, DevHandle))                                    \
  X(SetDisconnectClbk, void, (DisconnectClbk, void*, void*, DevHandle))                          \
  X(SetDomeDataClbk, void, (DomeDataClbk, void*, void*, DevHandle))                              \
  X(SetAlarmClbk, void, (AlarmClbk, AlarmStateClbk, void*, void*, DevHandle))                    \
  X(SetAuxClbk, void, (AuxClbk, AuxStateClbk, void*, void*, DevHandle))                          \
  X(SetMetaDataClbk, void, (MetaDataClbk, void*, void*, DevHandle))                              \
  X(SetConfigChangedClbk, void, (ConfigChangedClbk, void*, void*, DevHandle))                    \
  X(SetFwUploadClbk, void, (FwUploadClbk, void*, void*, DevHandle))                              \
  X(SetErrorLogClbk, void, (ErrorLogClbk, void*, DevHandle))                                     \
  X(SetImportClbk, void,                                                                         \
    (ImportVideoClbk, ImportAudioClbk, void*, ImportStatusClbk, void*, void*, DevHandle))        \
  X(SetMotionEnabled, void, (int32_t, DevHandle))                                                \
  X(SetIOEnabled, void, (int32_t, DevHandle))                                                    \
  X(SetCapabilities, void, (NC_Word, uint32_t, uint32_t, NC_Word, DevHandle))                    \
  X(Stop, int32_t, (DevHandle))                                                                  \
  X(StopPanTilt, int32_t, (DevHandle))                                                           \
  X(Move, int32_t, (int32_t, int32_t, DevHandle))                                                \
  X(Zoom, int32_t, (int32_t, int32_t, DevHandle))                                                \
  X(SetAutoIris, int32_t, (int32_t, DevHandle))                                                  \
  X(IncIris, int32_t, (int32_t, int32_t, DevHandle))                                             \
  X(SetAutoFocus, int32_t, (int32_t, DevHandle))                                                 \
  X(IncFocus, int32_t, (int32_t, int32_t, DevHandle))                                            \
  X(SavePreset, int32_t, (int32_t, DevHandle))                                                   \
  X(GoToPreset, int32_t, (int32_t, DevHandle))                                                   \
  X(PtzTour, int32_t, (int32_t, int32_t, int32_t, DevHandle))                                    \
  X(SetDomeAuxState, int32_t, (NC_Word, NC_Word, DevHandle))                                     \
  X(SetWiperState, int32_t, (NC_Word, DevHandle))                                                \
  X(SetWashDome, int32_t, (NC_Word, DevHandle))                                                  \
  X(SendOSDCommand, int32_t, (NC_Word, DevHandle))                                               \
  X(SetThermalDome, int32_t, (NC_Word, DevHandle))                                               \
  X(ScrollThermalDome, int32_t, (DevHandle))                                                     \
  X(SendMsg, int32_t, (NC_Word, NC_Word, DevHandle))                                             \
  X(SetAuxValue, int32_t, (int32_t, int32_t, DevHandle))                                         \
  X(SendTalk, int32_t, (int32_t, const uint8_t*, uint32_t, DevHandle))                           \
  X(TalkTurnOnOff, int32_t, (int32_t, int32_t, TalkInfo*, DevHandle))                            \
  X(GetConfigInfo, int32_t, (NC_Word, NC_Word, NC_Word, DevHandle))                              \
  X(GetConfiguration, int32_t,                                                                   \
    (uint8_t*, uint32_t, uint32_t*, const char*, char*, uint32_t, DevHandle))                    \
  X(SendConfiguration, int32_t, (const uint8_t*, uint32_t, DevHandle))                           \
  X(FirmwareUpgrade, int32_t, (const uint8_t*, uint32_t, uint32_t, int32_t, int32_t, DevHandle)) \
  X(SET_DeviceBlob, int32_t, (NC_Word, NC_Word, DevHandle))                                      \
  X(SET_ChannelBlob, int32_t, (NC_Word, NC_Word, DevHandle))                                     \
  X(SET_EncoderBlob, int32_t, (NC_Word, NC_Word, NC_Word, DevHandle))                            \
  X(SET_ProtocolBlob, int32_t, (NC_Word, NC_Word, NC_Word, DevHandle))                           \
  X(StartImport, int32_t,                                                                        \
    (int32_t, NC_Word, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t, DevHandle))     \
  X(SetImportBandwidth, int32_t, (int32_t, int32_t, DevHandle))                                  \
  X(AbortImport, int32_t, (int32_t, DevHandle))                                                  \
  X(ImportCamRemoteRecording, int32_t, (NC_Word, int32_t, DevHandle))                            \
  X(SetProtInt, void, (void*, ProtIntAcquireFn, ProtIntReleaseFn))                               \
  X(getEngineVersion, int32_t, ())

// Every export of the frame, bound by name; a missing one throws an error
// that names it.
struct CamExports {
// Turns a row into a member that carries the export's exact name; Connect becomes int32_t
// (*Connect)(DevHandle, uint32_t) = nullptr. The parameter list keeps its own parentheses in the
// table, which is what lets its commas pass through the macro as one argument. The lookup uses
// only the name, so a row with a wrong type still compiles and binds, and the mismatch shows only
// when the export is called. A changed signature therefore has to be copied into the table by
// hand.
#define TESTHOST_DECLARE_EXPORT(name, result, params) result(*name) params = nullptr;
  // A new row in the table is all it takes to add an export: the member here, its binding in the
  // constructor and its entry in CamExportNames all come from it. It also makes that export
  // mandatory, since the constructor binds every row. Exports that belong to one model, such as
  // createDevice_0, are therefore left out and bound by the callers that need them. The null
  // values last only until the constructor's body has run.
  TESTHOST_CAM_EXPORTS(TESTHOST_DECLARE_EXPORT)
#undef TESTHOST_DECLARE_EXPORT

  explicit CamExports(const PluginLibrary& lib);
};

// The names of all exports bound by CamExports, in table order.
const char* const* CamExportNames(int* count);

}  // namespace testhost
