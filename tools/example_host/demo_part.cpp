/*
 * Loads and registers the plug-in, installs the streaming modules, runs the given part and then
 * hands the plug-in null pointers in their place.
 */
#include "demo_part.h"

#include <cstdint>

namespace example {

int RunDemoPart(const char* path, const DemoPart& part) {
  typedef void (*RegisterPluginFn)(uint8_t*, uint8_t*);
  testhost::PluginLibrary plugin(path);
  testhost::CamExports cam(plugin);
  uint8_t kind = 0, models = 0;
  plugin.Bind<RegisterPluginFn>("registerPlugin")(&kind, &models);
  testhost::FakeModuleHost modules;
  modules.Install(cam.SetProtInt);
  part(plugin, cam, modules);
  // The module host is destroyed on return, before the library object, so the plug-in must not
  // keep pointers into it.
  cam.SetProtInt(nullptr, nullptr, nullptr);
  return 0;
}

}  // namespace example
