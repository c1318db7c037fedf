/*
 * Holds a fixed table that turns a codec and transport name into the module, URL template and
 * flags for a stream, and supplies the text that selects one of four H.264 streams in the URL.
 */
#include "stream_routes.h"

namespace velmora {
namespace {

struct RouteRow {
  int32_t codec;
  const char* transport;
  StreamRoute route;
};

// The transport asked for and the module that carries it can differ: Motion Jpeg runs on the "Web
// based" module.
const RouteRow kRoutes[] = {
    {kCodecJpeg, "Web based",
     {"Web based", "http://<IP><PORT>/cgi-bin/jpg/image.cgi", 4, false, FrameRoute::None, false, UrlPort::Control}},
    {kCodecJpeg, "Motion Jpeg",
     {"Web based", "http://<IP><PORT>/", 0, false, FrameRoute::MotionJpeg, true, UrlPort::Video}},
    {kCodecJpeg, "RTSP", {"RTSP", "rtsp://<IP>/jpeg", 0x10000, true, FrameRoute::None, true, UrlPort::None}},
    {kCodecJpeg, "RTP_RTSP_TCP", {"RTSP", "rtsp://<IP>/jpeg", 0x10004, true, FrameRoute::None, true, UrlPort::None}},
    {kCodecJpeg, "RTSP/RTP over HTTP",
     {"RTSP", "rtsp://<IP>/jpeg", 0x10002, true, FrameRoute::None, true, UrlPort::None}},
    {kCodecH264, "RTSP", {"RTSP", "rtsp://<IP>/h264<INDEX>", 0x10000, true, FrameRoute::None, true, UrlPort::None}},
    {kCodecH264, "RTP_RTSP_TCP",
     {"RTSP", "rtsp://<IP>/h264<INDEX>", 0x10004, true, FrameRoute::None, true, UrlPort::None}},
    {kCodecH264, "RTSP/RTP over HTTP",
     {"RTSP", "rtsp://<IP>/h264<INDEX>", 0x10002, true, FrameRoute::None, true, UrlPort::None}},
};

}  // namespace

// The result points into the static table, so callers must not free it.
const StreamRoute* FindStreamRoute(int32_t codec, const std::string& transport) {
  for (const RouteRow& row : kRoutes)
    if (row.codec == codec && transport == row.transport) return &row.route;
  return nullptr;
}

const char* StreamIndexSuffix(int32_t addInfo) {
  static const char* const kSuffix[4] = {"", "_2", "_3", "_4"};
  // Selector 1 turns h264<INDEX> into h264_2; selector 0 gives an empty suffix, which is distinct
  // from null.
  return addInfo >= 0 && addInfo < 4 ? kSuffix[addInfo] : nullptr;
}

}  // namespace velmora
