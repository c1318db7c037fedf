// The example host's firmware part: it upgrades a camera with an image made
// here, handing it over in chunks as the plug-in asks for them, and prints
// the statuses it receives and the image hash the camera computed; then an
// image the camera refuses, which restarts the camera.
#pragma once

#include "cam_exports.h"
#include "camsim/sim_camera.h"

namespace example {

// sim is the camera behind dev; it gains the firmware CGIs here.  Its
// firmware CGIs must take Basic credentials.
void DemoFirmware(const testhost::CamExports& cam, testhost::DevHandle dev, const char* name,
                  camsim::Camera& sim);

}  // namespace example
