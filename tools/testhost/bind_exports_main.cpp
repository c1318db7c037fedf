// The test host's small program: loads a camera plug-in the way the host
// does and binds every frame export by name; a missing export is named.
#include <cstdio>
#include <exception>

#include "cam_exports.h"
#include "plugin_library.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OrvilantK_cam.so\n", argv[0]);
    return 2;
  }
  try {
    testhost::PluginLibrary plugin(argv[1]);
    testhost::CamExports ex(plugin);
    int count = 0;
    testhost::CamExportNames(&count);
    std::printf("%s: %d exports bound, engine version %d\n", argv[1], count, ex.getEngineVersion());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "testhost: %s\n", e.what());
    return 1;
  }
}
