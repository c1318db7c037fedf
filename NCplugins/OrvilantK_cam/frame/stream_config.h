// The configuration of one stream index as the host sets it.
#pragma once

#include <cstdint>
#include <string>

struct StreamConfig {
  uint16_t width = 0;   // pixels, or a resolution class (below)
  uint16_t height = 0;
  std::string transport;  // "RTSP", "RTP_RTSP_TCP", "Motion Jpeg", ...
  int32_t codec = 0;      // VideoCodec
  int32_t addInfo = 1;    // stream selector for the driver
  uint16_t videoPort = 0;  // 0 = none

  bool operator==(const StreamConfig& o) const {
    return width == o.width && height == o.height && transport == o.transport &&
           codec == o.codec && addInfo == o.addInfo && videoPort == o.videoPort;
  }
  bool operator!=(const StreamConfig& o) const { return !(*this == o); }
};

// Resolution classes that SetResolution stores in both width and height.
enum : uint16_t {
  RESOLUTION_HALF = 1,
  RESOLUTION_LOW = 2,
  RESOLUTION_HIGH = 3,
};
