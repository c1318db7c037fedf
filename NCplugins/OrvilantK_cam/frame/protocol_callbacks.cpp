// The callbacks the protocol modules call on their own threads: they
// complete what the module reports and hand it to the host's callbacks.
#include <cstring>
#include <string>

#include "frame/network_camera.h"

namespace {
// The cast is valid because UpdateData registers a CNetworkCamera pointer as the context.
CNetworkCamera* CameraOf(void* camera) { return static_cast<CNetworkCamera*>(camera); }
}  // namespace

int32_t NC_STDCALL CNetworkCamera::OnVideoFrame(const uint8_t* data, int32_t length,
                                                NC_Word reserved, uint32_t timeLo,
                                                uint32_t timeHi, NC_Word, FrameInfo* info,
                                                int32_t streamIndex, void* camera) {
  CNetworkCamera* self = CameraOf(camera);
  if (self == nullptr || streamIndex < 0 || streamIndex >= static_cast<int32_t>(kStreamCount)) {
    return 1;
  }
  // A module that sends no description still gets its frame through.
  FrameInfo local;
  if (info == nullptr) info = &local;
  const StreamConfig& cfg = self->m_streams[static_cast<uint32_t>(streamIndex)];
  if (info->codec == 0) info->codec = cfg.codec;
  if (info->width == 0) info->width = cfg.width;
  if (info->height == 0) info->height = cfg.height;
  if (info->height == 1080 && info->width == 1920 && info->aspectX == 0 && info->aspectY == 0) {
    info->aspectX = 1920;
    info->aspectY = 1080;
  }
  if (info->keyFrame == -1) info->keyFrame = self->IsKeyFrame(data, length, info->codec);
  const auto reg = self->VideoRegistration();
  self->CallHost(reg.fn, reg.context, data, length, static_cast<int32_t>(reserved), timeLo, timeHi,
                 info, streamIndex, reg.param);
  return 1;
}

int32_t NC_STDCALL CNetworkCamera::OnAudioData(NC_Word v1, NC_Word v2, NC_Word v3, NC_Word v4,
                                               NC_Word v5, int32_t codec, int32_t rate,
                                               NC_Word flag, const uint8_t* block,
                                               int32_t blockLength, void* camera) {
  CNetworkCamera* self = CameraOf(camera);
  if (self == nullptr || codec == 0) return 1;
  AudioInfo ai;
  ai.codec = codec;
  ai.multiChannel = static_cast<uint8_t>(flag);
  ai.rate = rate;
  ai.codecValue2 = 100;
  if (block != nullptr) {
    if (codec == AC_ADPCM && blockLength == 4) {
      uint16_t v;
      std::memcpy(&v, block, sizeof v);
      ai.blockParam = v;
    } else if ((codec == AC_G726 || codec == AC_G726_LIKE) && blockLength == 4) {
      int32_t bitRate;
      std::memcpy(&bitRate, block, sizeof bitRate);
      ai.codecValue1 = static_cast<int32_t>(static_cast<uint16_t>(bitRate / 8000));
    } else if (codec == AC_AAC && blockLength >= 1 && blockLength <= 4) {
      ai.configLength = static_cast<uint16_t>(blockLength);
      std::memcpy(ai.config, block, static_cast<std::size_t>(blockLength));
    } else if (codec == AC_PCM16 && blockLength == 8) {
      std::memcpy(&ai.codecValue1, block, 4);
      std::memcpy(&ai.codecValue2, block + 4, 4);
    }
  }
  const auto reg = self->AudioRegistration();
  self->CallHost(reg.fn, reg.context, v1, v2, v3, v4, v5, &ai, reg.param);
  return 1;
}

int32_t NC_STDCALL CNetworkCamera::OnDomeData(NC_Word value, void* camera) {
  CNetworkCamera* self = CameraOf(camera);
  if (self == nullptr) return 1;
  const auto reg = self->m_domeDataClbk;
  self->CallHost(reg.fn, reg.context, value, reg.param);
  return 1;
}

int32_t NC_STDCALL CNetworkCamera::OnStreamNoop(void*) { return 1; }

int32_t NC_STDCALL CNetworkCamera::OnAlarm(int32_t id, NC_Word on, const char* name,
                                           int32_t initialState, int32_t alarmType,
                                           void* camera) {
  CNetworkCamera* self = CameraOf(camera);
  if (self == nullptr) return 1;
  const uint32_t uid = static_cast<uint32_t>(id);
  // Only the low byte decides: 0x100 counts as off and removes the alarm. A null name becomes an
  // empty string, so SetAlarm gets a valid pointer, good for the length of the call.
  if (static_cast<uint8_t>(on) != 0) {
    const std::string copy = name != nullptr ? name : "";
    self->SetAlarm(uid, copy.c_str(), alarmType, initialState);
  } else {
    self->RemoveAlarm(uid);
  }
  return 1;
}

int32_t NC_STDCALL CNetworkCamera::OnAlarmState(int32_t state, int32_t id, NC_Word x, NC_Word y,
                                                NC_Word z, void* camera) {
  CNetworkCamera* self = CameraOf(camera);
  if (self == nullptr) return 1;
  // The module sends the state before the id, while SetAlarmState takes the id first.
  self->SetAlarmState(static_cast<uint32_t>(id), state, x, y, z);
  return 1;
}

int32_t NC_STDCALL CNetworkCamera::OnAux(int32_t id, NC_Word on, const char* name,
                                         int32_t initialState, void* camera) {
  CNetworkCamera* self = CameraOf(camera);
  if (self == nullptr) return 1;
  const uint32_t uid = static_cast<uint32_t>(id);
  // Same low-byte rule and name handling as in OnAlarm, but without an alarm type.
  if (static_cast<uint8_t>(on) != 0) {
    const std::string copy = name != nullptr ? name : "";
    self->SetAux(uid, copy.c_str(), initialState);
  } else {
    self->RemoveAux(uid);
  }
  return 1;
}

int32_t NC_STDCALL CNetworkCamera::OnAuxState(int32_t state, int32_t id, void* camera) {
  CNetworkCamera* self = CameraOf(camera);
  if (self == nullptr) return 1;
  self->SetAuxState(static_cast<uint32_t>(id), state);
  return 1;
}

int32_t NC_STDCALL CNetworkCamera::OnProtocolEvent(NC_Word v1, NC_Word v2, NC_Word v3,
                                                   NC_Word v4, NC_Word v5, NC_Word v6,
                                                   void* camera) {
  CNetworkCamera* self = CameraOf(camera);
  if (self == nullptr) return 1;
  // The first word carries an address, so NC_Word must be as wide as a pointer. Unlike the other
  // callbacks, this one returns the handler's own result to the module.
  return self->OnStreamEvent(reinterpret_cast<const uint8_t*>(v1), static_cast<int32_t>(v2),
                             static_cast<uint32_t>(v3), static_cast<uint32_t>(v4), v5,
                             static_cast<int32_t>(v6));
}

int32_t NC_STDCALL CNetworkCamera::OnConfigChanged(void* camera, const char* value) {
  CNetworkCamera* self = CameraOf(camera);
  if (self == nullptr) return 1;
  const auto reg = self->m_configChangedClbk;
  self->CallHost(reg.fn, reg.context, value, reg.param);
  return 1;
}
