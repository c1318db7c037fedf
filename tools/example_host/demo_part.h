// Running one part of the example host by itself: the plug-in loaded and
// registered and the host's streaming modules installed, as the whole demo
// has them before its parts run.
#pragma once

#include <functional>

#include "cam_exports.h"
#include "fake_protocol_module.h"
#include "plugin_library.h"

namespace example {

using DemoPart = std::function<void(const testhost::PluginLibrary&, const testhost::CamExports&,
                                    const testhost::FakeModuleHost&)>;

// Loads the plug-in at path and runs part; the exit code.
int RunDemoPart(const char* path, const DemoPart& part);

}  // namespace example
