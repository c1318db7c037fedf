// Which host streaming module carries a stream, with which URL template and
// creation flags, by the stream's codec and transport name.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

enum class FrameRoute {
  None,        // the module delivers frames through the wrapper's callbacks
  MotionJpeg,  // the module hands frames to the driver's Motion Jpeg callback
};

// What fills a template's "<PORT>".
enum class UrlPort {
  None,     // the template has no "<PORT>"
  Control,  // ":" and the camera's control port, nothing for port 0
  Video,    // ":" and the stream's video port, 8008 for port 0
};

struct StreamRoute {
  const char* module;       // "RTSP" or "Web based"
  const char* urlTemplate;  // with "<IP>", "<PORT>", "<INDEX>"
  uint32_t flags;           // transport flags (creation value 2)
  bool rtspFamily;          // may also carry audio and metadata
  FrameRoute frames;
  bool cameraContext;       // the camera is the frame context
  UrlPort port;
};

// Creation flags added to the first RTSP-family stream built in one update.
constexpr uint32_t kStreamFlagAudio = 0x40;
constexpr uint32_t kStreamFlagMetadata = 0x10;
constexpr uint16_t kDefaultMjpegPort = 8008;

// Codecs of the host (creation and FrameInfo).
constexpr int32_t kCodecH264 = 6;
constexpr int32_t kCodecJpeg = 8;

// Null when no module carries the combination; transports compare exactly.
const StreamRoute* FindStreamRoute(int32_t codec, const std::string& transport);

// The "<INDEX>" text for a stream selector; null leaves the placeholder.
const char* StreamIndexSuffix(int32_t addInfo);

}  // namespace velmora
