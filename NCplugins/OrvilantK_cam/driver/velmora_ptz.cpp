// Pan/tilt/zoom, lens, preset and preset-tour requests to the camera's PTZ
// CGIs.  Every request goes over one connection per camera that is kept open
// between requests and dropped after 10 s without one; the camera's answer is
// never examined.  One operation of a camera runs at a time (m_ptzMutex).
#include <cstdio>
#include <string>

#include "frame/ptz_codes.h"
#include "http/http_client.h"
#include "http/http_url.h"
#include "http/socket_io.h"
#include "http/url_template.h"
#include "platform/sleep.h"
#include "ptz_reply.h"
#include "velmora_camera.h"

namespace {

constexpr const char* kPanTiltUrl =
    "http://<IP><PORT>/cgi-bin/com/ptz.cgi?continuouspantiltmove=<PANVALUE>,<TILTVALUE>";
constexpr const char* kZoomUrl = "http://<IP><PORT>/cgi-bin/com/ptz.cgi?continuouszoommove=<ZOOMVALUE>";
constexpr const char* kFocusUrl =
    "http://<IP><PORT>/cgi-bin/com/ptz.cgi?continuousfocusmove=<FOCUSVALUE>";
// The iris CGI is reached with two slashes before "cgi-bin".
constexpr const char* kIrisUrl = "http://<IP><PORT>//cgi-bin/ptz_mot.cgi?irisstep=<IRISVALUE>";
constexpr const char* kGoToPresetUrl =
    "http://<IP><PORT>/cgi-bin/com/ptz.cgi?gotoserverpresetno=<INDEX>";
constexpr const char* kSavePresetUrl =
    "http://<IP><PORT>/cgi-bin/com/ptzconfig.cgi?setserverpresetno=<INDEX>";
// Tours are always asked of the default HTTP port.
constexpr const char* kGoToTourUrl = "http://<IP>/cgi-bin/com/ptz.cgi?gotoserversequenceno=<INDEX>";

constexpr int64_t kPtzIdleLimit = 10 * kFileTimeSecond;
constexpr int kPtzReadTimeoutMs = 2000;
// The camera's answers are a few bytes, an error page at most a few
// kilobytes; a longer one costs the kept connection instead.
constexpr std::size_t kPtzReplyRestBytes = 65536;
constexpr uint32_t kIrisStepMs = 50;
constexpr uint32_t kFocusStepMs = 5;
constexpr int32_t kZoomStepValue = 10;
constexpr int32_t kFocusStepValue = 10;


std::string Decimal(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return text;
}

std::string Fill(std::string url, const char* placeholder, const std::string& value) {
  ReplaceAll(url, placeholder, value, url);
  return url;
}

int32_t AddWrapping(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

void CVelmoraCamera::CheckPtzSocketAge() {
  const int64_t now = Clock().Now();
  // A clock that went back closes nothing.
  if (now - m_lastPtzTime > kPtzIdleLimit && m_ptzSocket != -1) CloseHandle(&m_ptzSocket);
  m_lastPtzTime = now;
}

int32_t CVelmoraCamera::SendPtzRequest(const std::string& url) {
  CheckPtzSocketAge();
  // A request for another host or port (the tour's port 80 beside a control
  // port of its own) goes over a connection of its own, which it closes; the
  // kept one stays for the requests it belongs to.
  nc::http::HttpUrl target;
  const bool parsed = nc::http::ParseHttpUrl(url, &target);
  const bool keptGoesElsewhere = m_ptzSocket != -1 && parsed &&
                                 (target.host != m_ptzSocketHost || target.port != m_ptzSocketPort);
  int ownSocket = -1;
  int* socket = keptGoesElsewhere ? &ownSocket : &m_ptzSocket;
  const bool wasOpen = *socket != -1;
  int length = static_cast<int>(sizeof m_ptzReply);
  int headerLength = 0;
  const int ok = HttpRequest(url.c_str(), m_user, m_password, m_ptzReply, &length, &headerLength,
                             socket, HTTP_KEEPALIVE, 0, kPtzReadTimeoutMs, nullptr);
  // A reply that filled the buffer may go on; what is left of it must not
  // stay on the connection as the next request's reply.
  if (ok != 0 && *socket != -1 && length >= static_cast<int>(sizeof m_ptzReply) - 1 &&
      !velmora::ConsumeReplyRest(*socket, m_ptzReply, static_cast<std::size_t>(length),
                                 {kPtzReplyRestBytes, kPtzReadTimeoutMs})) {
    CloseHandle(socket);
  }
  if (keptGoesElsewhere) {
    CloseHandle(&ownSocket);
  } else if (!wasOpen && m_ptzSocket != -1) {
    m_ptzSocketHost = target.host;
    m_ptzSocketPort = target.port;
  }
  return ok != 0 ? NC_SUCCESSFUL : NC_COMMUNICATION_ERROR;
}

int32_t CVelmoraCamera::SendPanTiltLocked(int32_t pan, int32_t tilt) {
  const std::string url = Fill(Fill(CgiUrl(kPanTiltUrl), "<PANVALUE>", Decimal(pan)),
                               "<TILTVALUE>", Decimal(tilt));
  return SendPtzRequest(url);
}

int32_t CVelmoraCamera::StopZoomLocked() {
  return SendPtzRequest(Fill(CgiUrl(kZoomUrl), "<ZOOMVALUE>", "0"));
}

int32_t CVelmoraCamera::StopFocusLocked() {
  return SendPtzRequest(Fill(CgiUrl(kFocusUrl), "<FOCUSVALUE>", "0"));
}

int32_t CVelmoraCamera::StopIrisLocked() {
  return SendPtzRequest(Fill(CgiUrl(kIrisUrl), "<IRISVALUE>", "stop"));
}

int32_t CVelmoraCamera::Stop() {
  std::lock_guard<std::mutex> lock(m_ptzMutex);
  if (SendPanTiltLocked(0, 0) != NC_SUCCESSFUL) return NC_COMMUNICATION_ERROR;
  // The camera stands still now: a following move with the pair sent before
  // the stop has to reach it again.
  m_lastPanSpeed = 0;
  m_lastTiltSpeed = 0;
  StopFocusLocked();
  StopZoomLocked();
  return NC_SUCCESSFUL;
}

int32_t CVelmoraCamera::PanTilt(int32_t pan, int32_t tilt) {
  std::lock_guard<std::mutex> lock(m_ptzMutex);
  m_panSpeed = pan;
  m_tiltSpeed = tilt;
  const bool stop = pan == 0 && tilt == 0;
  if (!stop && pan == m_lastPanSpeed && tilt == m_lastTiltSpeed) return NC_SUCCESSFUL;
  if (SendPanTiltLocked(pan, tilt) != NC_SUCCESSFUL) return NC_COMMUNICATION_ERROR;
  m_lastPanSpeed = pan;
  m_lastTiltSpeed = tilt;
  return NC_SUCCESSFUL;
}

int32_t CVelmoraCamera::Zoom(int32_t type, int32_t speed) {
  std::lock_guard<std::mutex> lock(m_ptzMutex);
  if (type == ZOOM_IN) m_zoomSpeed = speed;
  if (type == ZOOM_OUT) m_zoomSpeed = static_cast<int32_t>(0u - static_cast<uint32_t>(speed));
  if (speed == 0) return m_lastZoomSpeed == 0 ? NC_SUCCESSFUL : StopZoomLocked();
  const int32_t value = type == ZOOM_IN ? kZoomStepValue : type == ZOOM_OUT ? -kZoomStepValue : 0;
  if (SendPtzRequest(Fill(CgiUrl(kZoomUrl), "<ZOOMVALUE>", Decimal(value))) != NC_SUCCESSFUL)
    return NC_COMMUNICATION_ERROR;
  m_lastZoomSpeed = m_zoomSpeed;
  return NC_SUCCESSFUL;
}

// The camera has no iris switch of its own: nothing is stored, so the base's
// switch stays on and every iris step comes through here again.
int32_t CVelmoraCamera::SetAutoIris(int32_t /*on*/) { return NC_SUCCESSFUL; }

int32_t CVelmoraCamera::IncIris(int32_t type, int32_t step) {
  std::lock_guard<std::mutex> lock(m_ptzMutex);
  if (m_autoIris != 0) SetAutoIris(0);
  if (type == IRIS_OPEN) m_irisPosition = AddWrapping(m_irisPosition, step);
  if (type == IRIS_CLOSE) m_irisPosition = AddWrapping(m_irisPosition, -step);
  const char* value = type == IRIS_OPEN ? "1" : "-1";
  if (SendPtzRequest(Fill(CgiUrl(kIrisUrl), "<IRISVALUE>", value)) != NC_SUCCESSFUL)
    return NC_COMMUNICATION_ERROR;
  nc::platform::SleepMs(kIrisStepMs);
  return StopIrisLocked();
}

int32_t CVelmoraCamera::IncFocus(int32_t type, int32_t step) {
  std::lock_guard<std::mutex> lock(m_ptzMutex);
  if (m_autoFocus != 0) SetAutoFocus(0);
  if (type == FOCUS_FAR) m_focusPosition = AddWrapping(m_focusPosition, step);
  if (type == FOCUS_NEAR) m_focusPosition = AddWrapping(m_focusPosition, -step);
  // Raising the focus value moves the camera's focus the negative way.
  const int32_t value = type == FOCUS_FAR ? -kFocusStepValue : kFocusStepValue;
  if (SendPtzRequest(Fill(CgiUrl(kFocusUrl), "<FOCUSVALUE>", Decimal(value))) != NC_SUCCESSFUL)
    return NC_COMMUNICATION_ERROR;
  nc::platform::SleepMs(kFocusStepMs);
  return StopFocusLocked();
}

int32_t CVelmoraCamera::SavePreset(int32_t preset) {
  std::lock_guard<std::mutex> lock(m_ptzMutex);
  return SendPtzRequest(Fill(CgiUrl(kSavePresetUrl), "<INDEX>", Decimal(AddWrapping(preset, 1))));
}

int32_t CVelmoraCamera::GoToPreset(int32_t preset) {
  std::lock_guard<std::mutex> lock(m_ptzMutex);
  return SendPtzRequest(Fill(CgiUrl(kGoToPresetUrl), "<INDEX>", Decimal(AddWrapping(preset, 1))));
}

int32_t CVelmoraCamera::PtzTour(int32_t kind, int32_t on, int32_t tour) {
  if (kind != PTZ_TOUR) return NC_INVALID_DATA;
  std::lock_guard<std::mutex> lock(m_ptzMutex);
  if (on != 0)
    return SendPtzRequest(Fill(CgiUrl(kGoToTourUrl), "<INDEX>", Decimal(AddWrapping(tour, 1))));
  if (SendPanTiltLocked(0, 0) != NC_SUCCESSFUL) return NC_COMMUNICATION_ERROR;
  // As after Stop: the camera no longer moves with the last pair.
  m_lastPanSpeed = 0;
  m_lastTiltSpeed = 0;
  // Stopping a tour answers "invalid data" after the stop went out.
  return NC_INVALID_DATA;
}

int32_t CVelmoraCamera::StopZoom() {
  std::lock_guard<std::mutex> lock(m_ptzMutex);
  return StopZoomLocked();
}

int32_t CVelmoraCamera::StopFocus() {
  std::lock_guard<std::mutex> lock(m_ptzMutex);
  return StopFocusLocked();
}

int32_t CVelmoraCamera::StopIris() {
  std::lock_guard<std::mutex> lock(m_ptzMutex);
  return StopIrisLocked();
}
