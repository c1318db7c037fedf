// The camera's CGI reads: identity and I/O counts, and the key-frame
// request; the URLs of the camera's requests.
#include <cstdio>

#include "camera_identity.h"
#include "cgi_request.h"
#include "http/url_template.h"
#include "velmora_camera.h"

namespace {

// No colon stands between the two placeholders: CgiUrl puts it in together with the port, so that
// both can vanish.
constexpr const char kParamListUrl[] = "http://<IP><PORT>/cgi-bin/admin/param.cgi?action=list";
constexpr const char kInputCountUrl[] =
    "http://<IP><PORT>/cgi-bin/admin/param.cgi?action=list&group=Input.NbrOfInputs";
constexpr const char kOutputCountUrl[] =
    "http://<IP><PORT>/cgi-bin/admin/param.cgi?action=list&group=Output.NbrOfOutputs";
constexpr const char kRestartStreamUrl[] = "http://<IP><PORT>/cgi-bin/h264/restart_stream.cgi";

constexpr int kParamListCapacity = 102400;
// The RX9 firmware needs far longer to put its parameter list together.
constexpr int kParamListDelayMs[2] = {1000, 10000};
constexpr int kParamListTimeoutMs = 15000;
constexpr int kShortReplyCapacity = 1024;
constexpr int kShortTimeoutMs = 2000;

}  // namespace

// Fills the address and port into one of the templates above. With port 8080 "<PORT>" becomes
// ":8080"; with port 0 it becomes nothing, which leaves the URL on HTTP's default port.
std::string CVelmoraCamera::CgiUrl(const char* urlTemplate) const {
  std::string url = urlTemplate;
  ReplaceAll(url, "<IP>", IpText(), url);
  char port[16] = "";
  // The longest text, a colon and the ten digits of 4294967295 with the closing null, takes 12 of
  // the 16 bytes.
  if (m_sigPort != 0) std::snprintf(port, sizeof port, ":%u", static_cast<unsigned>(m_sigPort));
  ReplaceAll(url, "<PORT>", port, url);
  return url;
}

std::string CVelmoraCamera::CameraUrl(const char* path) const {
  return velmora::CameraRequestUrl(IpText(), m_sigPort, path);
}

int32_t CVelmoraCamera::ReadIdentity() {
  m_deviceInfo.SetVendor(velmora::kVendorName);
  velmora::CgiReply reply;
  // The second, longer delay goes with any nonzero model family.
  if (!velmora::CgiGet(CgiUrl(kParamListUrl), m_user, m_password, kParamListCapacity,
                       kParamListDelayMs[m_modelFamily != 0 ? 1 : 0], kParamListTimeoutMs, &reply))
    return NC_COMMUNICATION_ERROR;

  velmora::CameraIdentity identity;
  // Copies only the text part of the identity, so the reply is applied on top of the values held
  // so far.
  static_cast<DeviceInfoTexts&>(identity) = m_deviceInfo.Get();
  identity.imageRotated = m_imageRotated;
  const NC_Result result = velmora::ApplyIdentityReply(reply.Bytes(), m_modelFamily, &identity);
  if (result != NC_SUCCESSFUL) return result;
  // Reached only once the reply was accepted: a failure before this leaves the stored texts, apart
  // from the vendor, and the rotation flag as they were.
  m_deviceInfo.Set(identity);
  m_imageRotated = identity.imageRotated;
  return NC_SUCCESSFUL;
}

// The input count is applied before the outputs are asked for, so a failed second request returns
// an error with the input count already processed and the output count untouched.
int32_t CVelmoraCamera::ReadIoCounts() {
  velmora::CgiReply reply;
  if (!velmora::CgiGet(CgiUrl(kInputCountUrl), m_user, m_password, kShortReplyCapacity, 0,
                       kShortTimeoutMs, &reply))
    return NC_COMMUNICATION_ERROR;
  velmora::ApplyInputCountReply(reply.Bytes(), &m_inputCount);
  if (!velmora::CgiGet(CgiUrl(kOutputCountUrl), m_user, m_password, kShortReplyCapacity, 0,
                       kShortTimeoutMs, &reply))
    return NC_COMMUNICATION_ERROR;
  velmora::ApplyOutputCountReply(reply.Bytes(), &m_outputCount);
  return NC_SUCCESSFUL;
}

int32_t CVelmoraCamera::ForceKeyFrame(uint32_t /*index*/) {
  // The camera restarts its H.264 encoder, whichever stream the host named.
  velmora::CgiReply reply;
  // Success means that the request went through; the reply's content is not looked at.
  return velmora::CgiGet(CgiUrl(kRestartStreamUrl), m_user, m_password, kShortReplyCapacity, 0,
                         kShortTimeoutMs, &reply)
             ? NC_SUCCESSFUL
             : NC_COMMUNICATION_ERROR;
}
