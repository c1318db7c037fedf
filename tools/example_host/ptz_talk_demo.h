// The example host's PTZ and talk-back part: it steers a connected camera,
// sends it to a preset and talks through it with a tone made here.
#pragma once

#include "cam_exports.h"
#include "camsim/sim_camera.h"
#include "camsim/talk_sink.h"

namespace example {

// sink is the camera's talk receiver, or null when the simulated camera has
// no RTSP listener (554 needs root).
void DemoPtzAndTalk(const testhost::CamExports& cam, testhost::DevHandle dev, const char* name,
                    camsim::Camera& sim, camsim::TalkSink* sink);

}  // namespace example
