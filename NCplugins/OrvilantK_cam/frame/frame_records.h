// The records that travel with frames and audio to the host, and the codec
// codes shared with it.  Their byte layout is part of the host interface.
#pragma once

#include <cstddef>
#include <cstdint>

// Video codec codes of a stream configuration and of a FrameInfo.
enum VideoCodec : int32_t {
  VC_NONE = 0,
  VC_MPEG4 = 4,
  VC_H264 = 6,
  VC_JPEG = 8,
  VC_CODEC_10 = 10,
  VC_MPEG4_ALT = 11,
  VC_CODEC_12 = 12,
  // A configuration value only: take whatever codec the stream reports.
  VC_FROM_STREAM = 100,
};

// Audio codec codes, one bit per codec; 0 = no audio.
enum AudioCodec : int32_t {
  AC_NONE = 0,
  AC_PCM16 = 0x01,
  AC_ADPCM = 0x02,
  AC_GSM610 = 0x04,
  AC_AAC = 0x08,
  AC_G711_ULAW = 0x10,
  AC_G711_ALAW = 0x20,
  AC_G726 = 0x40,
  AC_G726_LIKE = 0x80,
};

// One video frame as the host sees it: 13 signed 32-bit words.
struct FrameInfo {
  int32_t keyFrame = -1;  // -1 not yet known, 0 no, 1 yes
  int32_t codec = 0;      // VideoCodec; 0 = not yet set
  int32_t rate = 0;
  int32_t height = 0;
  int32_t width = 0;
  int32_t reserved5 = 0;
  uint16_t aspectX = 0;  // both 0 = not set
  uint16_t aspectY = 0;
  int32_t reserved7[6] = {0, 0, 0, 0, 0, 0};
};
static_assert(sizeof(FrameInfo) == 52, "FrameInfo is 52 bytes for the host");
static_assert(offsetof(FrameInfo, codec) == 4 && offsetof(FrameInfo, rate) == 8 &&
                  offsetof(FrameInfo, height) == 12 && offsetof(FrameInfo, width) == 16 &&
                  offsetof(FrameInfo, aspectX) == 24 && offsetof(FrameInfo, aspectY) == 26 &&
                  offsetof(FrameInfo, reserved7) == 28,
              "FrameInfo field offsets are the host's");

// One block of audio as the host sees it: 32 bytes.
struct AudioInfo {
  int32_t codec = 0;  // AudioCodec
  uint8_t multiChannel = 0;
  uint8_t reserved5[3] = {0, 0, 0};
  int32_t rate = 0;
  uint8_t config[4] = {0, 0, 0, 0};  // AAC configuration bytes
  uint8_t reserved16[2] = {0, 0};
  uint16_t configLength = 0;  // valid bytes of config, 0-4
  int32_t blockParam = 0;     // ADPCM block parameter
  int32_t codecValue1 = 0;
  int32_t codecValue2 = 0;
};
static_assert(sizeof(AudioInfo) == 32, "AudioInfo is 32 bytes for the host");
static_assert(offsetof(AudioInfo, multiChannel) == 4 && offsetof(AudioInfo, rate) == 8 &&
                  offsetof(AudioInfo, config) == 12 && offsetof(AudioInfo, configLength) == 18 &&
                  offsetof(AudioInfo, blockParam) == 20 && offsetof(AudioInfo, codecValue1) == 24 &&
                  offsetof(AudioInfo, codecValue2) == 28,
              "AudioInfo field offsets are the host's");

// What TalkTurnOnOff writes for the host when talk-back is turned on.
struct TalkInfo {
  int32_t codec;  // AudioCodec of the back channel
  int32_t rate;
  int32_t one;   // always 1
  int32_t zero;  // always 0
};
static_assert(sizeof(TalkInfo) == 16, "TalkInfo is four words");
