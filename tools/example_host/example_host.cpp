// The example host: loads the camera plug-in by path and drives it the way a
// recording server does, printing what it sees.
#include "plugin_library.h"

#include <cstdint>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OrvilantK_cam.so\n", argv[0]);
    return 2;
  }
  try {
    testhost::PluginLibrary plugin(argv[1]);
    auto getEngineVersion = plugin.Bind<int32_t (*)()>("getEngineVersion");
    std::printf("loaded %s, engine version %d\n", argv[1], getEngineVersion());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "example host: %s\n", e.what());
    return 1;
  }
  return 0;
}
