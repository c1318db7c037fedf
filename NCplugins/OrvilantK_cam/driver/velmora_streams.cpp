// Stream set-up for the host's protocol modules and the driver's own frame
// callbacks, which give every picture its aspect before the host sees it.
#include <cstdio>
#include <string>

#include "frame/alarm_state.h"
#include "platform/filetime.h"
#include "http/url_template.h"
#include "stream_routes.h"
#include "velmora_camera.h"

namespace {

// The pair stands for 16:9, as 160 / 90 = 16 / 9; only the ratio counts, and these are not picture
// sizes.
constexpr uint16_t kAspectWide = 160;
constexpr uint16_t kAspectHigh = 90;

// A rotated image stands upright: its aspect is the other way round.
void SetAspect(FrameInfo* info, bool rotated) {
  // Upright pictures swap the two numbers, so a rotated camera reports 90:160 and any other
  // 160:90.
  info->aspectX = rotated ? kAspectHigh : kAspectWide;
  info->aspectY = rotated ? kAspectWide : kAspectHigh;
}

// Builds the text that replaces <PORT> in a URL template, colon included, so an empty result
// leaves a URL without any port. A control port of 0 gives "", while a video port of 0 falls back
// to kDefaultMjpegPort; a video port of 8080 gives ":8080". The longest result, ":65535", fits the
// 16 bytes.
std::string PortText(velmora::UrlPort port, uint16_t sigPort, uint16_t videoPort) {
  char text[16] = "";
  switch (port) {
    case velmora::UrlPort::Control:
      if (sigPort != 0) std::snprintf(text, sizeof text, ":%u", static_cast<unsigned>(sigPort));
      break;
    case velmora::UrlPort::Video:
      std::snprintf(text, sizeof text, ":%u",
                    static_cast<unsigned>(videoPort != 0 ? videoPort : velmora::kDefaultMjpegPort));
      break;
    case velmora::UrlPort::None:
      break;
  }
  return text;
}

}  // namespace

// Rebuilds the wrappers of the streams whose set-up changed, then lets the base class do its part,
// and last points the H.264 streams at the driver's own callback.
int32_t CVelmoraCamera::UpdateData() {
  bool audio = m_audioChannel != kNoAudioChannel;
  bool metadata = m_metaDataClbk.fn != nullptr && (m_capabilities & NC_CAP_MOTION_GRID) != 0;
  const int32_t appliedAudio = static_cast<int32_t>(static_cast<uint32_t>(m_audioChannel));
  const std::shared_ptr<const CameraAddress> address = Address();
  for (uint32_t i = 0; i < m_streams.size(); ++i) {
    const StreamConfig& stream = m_streams[i];
    // A stream keeps its running wrapper only when its configuration, the audio channel and the
    // address are all unchanged. A new address or audio channel therefore rebuilds each stream
    // that has a route.
    if (stream == m_appliedStreams[i] && appliedAudio == m_appliedAudioChannel && !m_addressChanged)
      continue;
    const velmora::StreamRoute* route = velmora::FindStreamRoute(stream.codec, stream.transport);
    if (route == nullptr) continue;  // the index keeps the wrapper it has

    uint32_t flags = route->flags;
    // The two local marks are spent on the first RTSP-family stream rebuilt in this pass; later
    // ones in the loop get just the flags of their route.
    if (route->rtspFamily) {
      if (audio) {
        flags |= velmora::kStreamFlagAudio;
        audio = false;
      }
      if (metadata) {
        flags |= velmora::kStreamFlagMetadata;
        metadata = false;
      }
    }

    std::string url = route->urlTemplate;
    ReplaceAll(url, "<IP>", address->text, url);
    ReplaceAll(url, "<PORT>", PortText(route->port, m_sigPort, stream.videoPort), url);
    if (const char* suffix = velmora::StreamIndexSuffix(stream.addInfo))
      ReplaceAll(url, "<INDEX>", suffix, url);

    const bool mjpeg = route->frames == velmora::FrameRoute::MotionJpeg;
    // Motion JPEG frames arrive through the callback given here, with i coming back as
    // streamIndex; other routes pass null and are served by SetVideoClbk. The text behind url
    // lives only until the end of this iteration.
    ReplaceProtocol(i, CreateCommProtocol(route->module, address->netOrder, flags, m_user,
                                          m_password, url.c_str(), stream.videoPort, 0,
                                          mjpeg ? &CVelmoraCamera::OnMjpegFrame : nullptr, i,
                                          route->cameraContext ? this : nullptr));
  }

  const int32_t result = CNetworkCamera::UpdateData();
  // Registered after the base class has run, so that OnH264Frame is the last callback this method
  // sets.
  for (uint32_t i = 0; i < m_streams.size(); ++i) {
    if (m_streams[i].codec != VC_H264) continue;
    if (const auto p = ProtocolAt(i)) p->SetVideoClbk(&CVelmoraCamera::OnH264Frame, this);
  }
  return result;
}

void CVelmoraCamera::SetVideoClbk(VideoClbk fn, void* param, void* context) {
  CNetworkCamera::SetVideoClbk(fn, param, context);
  // The modules get OnH264Frame instead of the host's function, which that callback reaches
  // through m_videoClbk. Unlike UpdateData, this covers streams of any codec.
  for (uint32_t i = 0; i < m_streams.size(); ++i) {
    if (const auto p = ProtocolAt(i)) p->SetVideoClbk(&CVelmoraCamera::OnH264Frame, this);
  }
}

int32_t NC_STDCALL CVelmoraCamera::OnH264Frame(const uint8_t* data, int32_t length,
                                               NC_Word /*reserved*/, uint32_t timeLo,
                                               uint32_t timeHi, NC_Word /*ignored*/,
                                               FrameInfo* info, int32_t streamIndex,
                                               void* camera) {
  auto* self = static_cast<CVelmoraCamera*>(camera);
  // A module that hands no description gets none invented; the host still
  // sees the frame.
  if (info != nullptr) SetAspect(info, self->m_imageRotated);
  const ClbkReg<VideoClbk> reg = self->VideoRegistration();
  self->CallHost(reg.fn, reg.context, data, length, 0, timeLo, timeHi, info, streamIndex,
                 reg.param);
  return 1;
}

int32_t NC_STDCALL CVelmoraCamera::OnMjpegFrame(const uint8_t* data, int32_t length,
                                                uint32_t streamIndex, NC_Word flag, void* camera,
                                                int32_t codec) {
  auto* self = static_cast<CVelmoraCamera*>(camera);
  if (self->m_quitting.load() != 0 || streamIndex >= self->m_streams.size()) return 0;
  if ((flag & 0xFF) != 0) {
    const int64_t t = self->Clock().Now();
    self->OnStreamEvent(data, length, nc::platform::FileTimeLow(t), nc::platform::FileTimeHigh(t),
                        0, 0);
  }
  const ClbkReg<VideoClbk> reg = self->VideoRegistration();
  if (reg.fn == nullptr) return 1;

  const StreamConfig& stream = self->m_streams[streamIndex];
  FrameInfo info;
  info.codec = stream.codec == VC_FROM_STREAM ? codec : stream.codec;
  info.keyFrame = self->IsKeyFrame(data, length, info.codec);
  info.height = stream.height;
  info.width = stream.width;
  SetAspect(&info, self->m_imageRotated);
  const int64_t t = self->Clock().Now();
  self->CallHost(reg.fn, reg.context, data, length, 0, nc::platform::FileTimeLow(t),
                 nc::platform::FileTimeHigh(t), &info, static_cast<int32_t>(streamIndex),
                 reg.param);
  return 1;
}
