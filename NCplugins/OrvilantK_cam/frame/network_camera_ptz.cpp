// The device-independent model of pan/tilt/zoom and the lens, and the
// key-frame test; a driver overrides the operations that move a camera.
#include "frame/key_frame.h"
#include "frame/network_camera.h"
#include "frame/ptz_codes.h"

int32_t CNetworkCamera::Stop() {
  m_panSpeed = 0;
  m_tiltSpeed = 0;
  m_zoomSpeed = 0;
  return NC_SUCCESSFUL;
}

int32_t CNetworkCamera::Move(int32_t direction, int32_t speed) {
  uint32_t value = 0;
  if (speed != 0) {
    // Negative speeds compare as huge and so count as full speed.
    const uint32_t s = static_cast<uint32_t>(speed) < 100u ? static_cast<uint32_t>(speed) : 100u;
    const bool known = direction >= MOVE_PAN_NEGATIVE && direction <= MOVE_TILT_NEGATIVE;
    const uint32_t percent =
        known ? static_cast<uint32_t>(m_movePercent[direction - MOVE_PAN_NEGATIVE]) : 100u;
    value = s * percent / 100u;
    if (value == 0) value = 1;
  }
  const int32_t v = static_cast<int32_t>(value);
  switch (direction) {
    case MOVE_PAN_NEGATIVE: m_panSpeed = -v; break;
    case MOVE_PAN_POSITIVE: m_panSpeed = v; break;
    case MOVE_TILT_POSITIVE: m_tiltSpeed = v; break;
    case MOVE_TILT_NEGATIVE: m_tiltSpeed = -v; break;
    default: break;
  }
  if (m_movePending == 0) {
    m_movePending = 1;
    return NC_PTZ_WAITING_SECOND_MOVE;
  }
  const int32_t result = PanTilt(m_panSpeed, m_tiltSpeed);
  m_movePending = 0;
  return result;
}

int32_t CNetworkCamera::PanTilt(int32_t pan, int32_t tilt) {
  m_panSpeed = pan;
  m_tiltSpeed = tilt;
  return NC_SUCCESSFUL;
}

int32_t CNetworkCamera::Zoom(int32_t type, int32_t speed) {
  if (type == ZOOM_IN) m_zoomSpeed = speed;
  if (type == ZOOM_OUT) m_zoomSpeed = static_cast<int32_t>(0u - static_cast<uint32_t>(speed));
  return NC_SUCCESSFUL;
}

int32_t CNetworkCamera::SetAutoIris(int32_t on) {
  m_autoIris = on;
  return NC_SUCCESSFUL;
}

namespace {
// One lens counter step: add for one type, subtract for the other; the
// counter wraps rather than overflows on endless steps.
void StepCounter(int32_t& position, int32_t type, int32_t addType, int32_t subType,
                 int32_t step) {
  const uint32_t pos = static_cast<uint32_t>(position);
  if (type == addType) position = static_cast<int32_t>(pos + static_cast<uint32_t>(step));
  if (type == subType) position = static_cast<int32_t>(pos - static_cast<uint32_t>(step));
}
}  // namespace

int32_t CNetworkCamera::IncIris(int32_t type, int32_t step) {
  if (m_autoIris != 0) SetAutoIris(0);
  StepCounter(m_irisPosition, type, IRIS_OPEN, IRIS_CLOSE, step);
  return NC_SUCCESSFUL;
}

int32_t CNetworkCamera::SetAutoFocus(int32_t on) {
  m_autoFocus = on;
  return NC_SUCCESSFUL;
}

int32_t CNetworkCamera::IncFocus(int32_t type, int32_t step) {
  if (m_autoFocus != 0) SetAutoFocus(0);
  StepCounter(m_focusPosition, type, FOCUS_FAR, FOCUS_NEAR, step);
  return NC_SUCCESSFUL;
}

int32_t CNetworkCamera::IsKeyFrame(const uint8_t* data, int32_t length, int32_t codec) {
  return IsKeyFrameData(data, length, codec);
}
