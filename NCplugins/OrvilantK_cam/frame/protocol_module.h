// What the host's streaming-protocol modules ("RTSP", "Web based") look
// like from the plug-in: the hooks that lend out a module's table, the
// 25-entry table itself, and the callbacks the plug-in registers with a
// module instance.  Tables are cdecl; hooks and callbacks are stdcall.
#pragma once

#include <cstdint>

#include "frame/frame_records.h"
#include "frame/host_word.h"
#include "platform/callconv.h"

extern "C" {
// Callbacks registered with a module instance; the context (the camera) comes
// last, except for the configuration-changed callback, where it comes first.
typedef int32_t(NC_STDCALL* ProtVideoClbk)(const uint8_t* data, int32_t length, NC_Word reserved,
                                           uint32_t timeLo, uint32_t timeHi, NC_Word ignored,
                                           FrameInfo* info, int32_t streamIndex, void* camera);
typedef int32_t(NC_STDCALL* ProtAudioClbk)(NC_Word v1, NC_Word v2, NC_Word v3, NC_Word v4,
                                           NC_Word v5, int32_t codec, int32_t rate, NC_Word flag,
                                           const uint8_t* block, int32_t blockLength, void* camera);
typedef int32_t(NC_STDCALL* ProtDomeDataClbk)(NC_Word value, void* camera);
typedef int32_t(NC_STDCALL* ProtNoopClbk)(void* camera);
typedef int32_t(NC_STDCALL* ProtAlarmClbk)(int32_t id, NC_Word on, const char* name,
                                           int32_t initialState, int32_t alarmType, void* camera);
typedef int32_t(NC_STDCALL* ProtAlarmStateClbk)(int32_t state, int32_t id, NC_Word x, NC_Word y,
                                                NC_Word z, void* camera);
typedef int32_t(NC_STDCALL* ProtAuxClbk)(int32_t id, NC_Word on, const char* name,
                                         int32_t initialState, void* camera);
typedef int32_t(NC_STDCALL* ProtAuxStateClbk)(int32_t state, int32_t id, void* camera);
typedef int32_t(NC_STDCALL* ProtEventClbk)(NC_Word v1, NC_Word v2, NC_Word v3, NC_Word v4,
                                           NC_Word v5, NC_Word v6, void* camera);
typedef int32_t(NC_STDCALL* ProtConfigChangedClbk)(void* camera, const char* value);
// A driver's own frame callback, handed to a module as creation value 8.
typedef int32_t(NC_STDCALL* ProtFrameClbk)(const uint8_t* data, int32_t length,
                                           uint32_t streamIndex, NC_Word flag, void* context,
                                           int32_t codec);

// A module's function table: 25 cdecl entries; entry 0 creates an instance,
// every other entry takes the instance handle first.
struct CommProtOps {
  NC_Word(NC_CDECL* Create)(uint32_t ipAddress, uint32_t flags, const char* user,
                            const char* password, const char* url, uint32_t videoPort,
                            uint32_t reserved, ProtFrameClbk frameCallback, uint32_t streamIndex,
                            void* frameContext);
  int32_t(NC_CDECL* Entry1)(NC_Word h, NC_Word a, NC_Word b, NC_Word c);
  int32_t(NC_CDECL* Entry2)(NC_Word h);
  int32_t(NC_CDECL* Entry3)(NC_Word h);
  int32_t(NC_CDECL* Entry4)(NC_Word h);
  int32_t(NC_CDECL* Entry5)(NC_Word h);
  int32_t(NC_CDECL* Connect)(NC_Word h);
  int32_t(NC_CDECL* SetToDisconnect)(NC_Word h);
  int32_t(NC_CDECL* Disconnect)(NC_Word h);
  int32_t(NC_CDECL* ForceKeyFrame)(NC_Word h);
  int32_t(NC_CDECL* Destroy)(NC_Word h);
  int32_t(NC_CDECL* SetVideoClbk)(NC_Word h, ProtVideoClbk cb, void* context);
  int32_t(NC_CDECL* SetAudioClbk)(NC_Word h, ProtAudioClbk cb, void* context);
  int32_t(NC_CDECL* Entry13)(NC_Word h, NC_Word a, NC_Word b);
  int32_t(NC_CDECL* SetDomeDataClbk)(NC_Word h, ProtDomeDataClbk cb, void* context);
  int32_t(NC_CDECL* Entry15)(NC_Word h, ProtNoopClbk cb, void* context);
  int32_t(NC_CDECL* SetAlarmClbk)(NC_Word h, ProtAlarmClbk cb, ProtAlarmStateClbk stateCb,
                                  void* context);
  int32_t(NC_CDECL* SetAuxClbk)(NC_Word h, ProtAuxClbk cb, ProtAuxStateClbk stateCb, void* context);
  int32_t(NC_CDECL* SetConfigChangedClbk)(NC_Word h, ProtConfigChangedClbk cb, void* context);
  int32_t(NC_CDECL* Entry19)(NC_Word h, NC_Word a, NC_Word b);
  int32_t(NC_CDECL* SetEventClbk)(NC_Word h, ProtEventClbk cb, void* context);
  int32_t(NC_CDECL* IsConnected)(NC_Word h);
  int32_t(NC_CDECL* SendMsg)(NC_Word h, NC_Word a, NC_Word b);
  int32_t(NC_CDECL* Entry23)(NC_Word h);
  int32_t(NC_CDECL* Entry24)(NC_Word h, NC_Word a, NC_Word b);
};

// The host's hooks of SetProtInt.
typedef const CommProtOps*(NC_STDCALL* ProtIntAcquireFn)(void* context, const char* protocolName);
typedef int32_t(NC_STDCALL* ProtIntReleaseFn)(void* context, const char* protocolName);
}

static_assert(sizeof(CommProtOps) == 25 * sizeof(void*), "a module table has 25 entries");

struct ProtIntHooks {
  void* context = nullptr;
  ProtIntAcquireFn acquire = nullptr;
  ProtIntReleaseFn release = nullptr;
};

// The process-wide hooks; SetProtInt replaces all three at once.
void SetProtIntHooks(const ProtIntHooks& hooks);
ProtIntHooks CurrentProtIntHooks();
