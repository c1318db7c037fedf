// The host's codes for pan/tilt directions, zoom, iris and focus steps, as
// they arrive in Move, Zoom, IncIris and IncFocus.
#pragma once

#include <cstdint>

enum PtzCode : int32_t {
  MOVE_PAN_NEGATIVE = 2,
  MOVE_PAN_POSITIVE = 3,
  MOVE_TILT_POSITIVE = 4,
  MOVE_TILT_NEGATIVE = 5,
  ZOOM_IN = 6,
  ZOOM_OUT = 7,
  IRIS_OPEN = 10,
  IRIS_CLOSE = 11,
  FOCUS_NEAR = 12,  // subtracts from the focus value
  FOCUS_FAR = 13,   // adds to it
  PTZ_TOUR = 18,    // the tour kind of PtzTour
};
