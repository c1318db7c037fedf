// The example host's configuration part: it backs up a camera's
// configuration into a buffer of its own, restores it, and reads the
// camera's configuration hash before and after.
#pragma once

#include "cam_exports.h"
#include "plugin_library.h"

namespace example {

// Runs against a simulated RX9 camera of its own.
void DemoConfiguration(const testhost::PluginLibrary& plugin, const testhost::CamExports& cam);

// Loads the plug-in and runs only this part; the exit code.
int RunConfigDemo(const char* path);

}  // namespace example
