// The host's callbacks and the registrations that hold them.  Every host
// callback is stdcall; the plug-in ignores every result.  The registration's
// context comes first and its param last.
#pragma once

#include <cstdint>

#include "frame/frame_records.h"
#include "frame/host_word.h"
#include "platform/callconv.h"

extern "C" {
typedef int32_t(NC_STDCALL* VideoClbk)(void* context, const uint8_t* data, int32_t length,
                                       int32_t reserved, uint32_t timeLo, uint32_t timeHi,
                                       FrameInfo* info, int32_t streamIndex, void* param);
// The five leading values are the protocol module's, passed through in order.
typedef int32_t(NC_STDCALL* AudioClbk)(void* context, NC_Word v1, NC_Word v2, NC_Word v3,
                                       NC_Word v4, NC_Word v5, AudioInfo* info, void* param);
// Stored and never called.
typedef int32_t(NC_STDCALL* DisconnectClbk)(void* context, void* param);
typedef int32_t(NC_STDCALL* DomeDataClbk)(void* context, NC_Word value, void* param);
typedef int32_t(NC_STDCALL* AlarmClbk)(void* context, int32_t alarmId, int32_t added,
                                       const char* name, int32_t initialState, int32_t alarmType,
                                       void* param);
typedef int32_t(NC_STDCALL* AlarmStateClbk)(void* context, int32_t state, int32_t alarmId,
                                            int32_t alarmType, NC_Word x, NC_Word y, NC_Word z,
                                            void* param);
typedef int32_t(NC_STDCALL* AuxClbk)(void* context, int32_t auxId, int32_t added, const char* name,
                                     int32_t initialState, void* param);
typedef int32_t(NC_STDCALL* AuxStateClbk)(void* context, int32_t state, int32_t auxId, void* param);
typedef int32_t(NC_STDCALL* MetaDataClbk)(void* context, const char* document, int32_t length,
                                          uint32_t timeLo, uint32_t timeHi, int32_t zero,
                                          int32_t kind, void* param);
// The configuration hash, or whatever value a protocol module reported.
typedef int32_t(NC_STDCALL* ConfigChangedClbk)(void* context, const char* value, void* param);
typedef int32_t(NC_STDCALL* FwUploadClbk)(void* context, int32_t status, void* param);
// Stored and never called.
typedef int32_t(NC_STDCALL* ErrorLogClbk)(void* context, const char* text);
// Ten words: the video registration's context and param around the frame.
typedef int32_t(NC_STDCALL* ImportVideoClbk)(void* context, const uint8_t* data, int32_t length,
                                             int32_t zero1, uint32_t timeLo, uint32_t timeHi,
                                             FrameInfo* info, NC_Word reserved, int32_t zero2,
                                             void* param);
// Nine words: the audio registration's context and param around the block.
typedef int32_t(NC_STDCALL* ImportAudioClbk)(void* context, const uint8_t* data, int32_t length,
                                             uint32_t timeLo, uint32_t timeHi, int32_t zero1,
                                             AudioInfo* info, int32_t zero2, void* param);
typedef int32_t(NC_STDCALL* ImportStatusClbk)(void* context, int32_t importId, int32_t code,
                                              const char* text, void* param);
}

// One host registration: fn (null = not registered), param, context.
template <typename Fn>
struct ClbkReg {
  Fn fn = nullptr;
  void* param = nullptr;
  void* context = nullptr;
};

// The alarm and output registrations: the four words of their exports.
template <typename Fn, typename StateFn>
struct ClbkPairReg {
  Fn fn = nullptr;
  StateFn stateFn = nullptr;
  void* param = nullptr;
  void* context = nullptr;
};

struct ErrorLogClbkReg {
  ErrorLogClbk fn = nullptr;
  void* context = nullptr;
};

struct ImportClbkReg {
  ImportVideoClbk videoFn = nullptr;
  ImportAudioClbk audioFn = nullptr;
  void* thirdFn = nullptr;  // kept, never called
  ImportStatusClbk statusFn = nullptr;
  void* param = nullptr;
  void* context = nullptr;
};

static_assert(sizeof(ClbkReg<VideoClbk>) == 3 * sizeof(void*), "a registration is three words");
static_assert(sizeof(ClbkPairReg<AlarmClbk, AlarmStateClbk>) == 4 * sizeof(void*),
              "an alarm registration is four words");
static_assert(sizeof(ImportClbkReg) == 6 * sizeof(void*), "the import registration is six words");
