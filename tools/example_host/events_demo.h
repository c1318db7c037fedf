// The example host's alarm part: a camera whose event stream reports motion,
// an input and tamper detection, whose stream sends motion masks, and whose
// relay the host switches; it prints every alarm, output and metadata
// report the host receives.
#pragma once

#include "cam_exports.h"
#include "fake_protocol_module.h"
#include "plugin_library.h"

namespace example {

// Runs against a simulated KV7 camera of its own, with the modules the host
// installed.
void DemoEvents(const testhost::PluginLibrary& plugin, const testhost::CamExports& cam,
                const testhost::FakeModuleHost& modules);

}  // namespace example
