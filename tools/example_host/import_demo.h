// The example host's import part: a camera keeps two recordings on its own
// storage; the host imports a window over both and prints the status
// reports, every frame and audio block it receives and the import's rate.
#pragma once

#include "cam_exports.h"
#include "plugin_library.h"

namespace example {

// Runs against a simulated KV7 camera of its own on port 80 of a loopback
// address (the camera's recording CGIs have no other port; binding it
// needs root, and without it the part says so and is skipped).
void DemoImport(const testhost::PluginLibrary& plugin, const testhost::CamExports& cam);

}  // namespace example
