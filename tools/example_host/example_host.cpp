// The example host: loads the camera plug-in by path and drives it the way a
// recording server does, printing what it sees.  Until the plug-in creates
// camera devices itself, the stream runs on a frame test device over a fake
// "RTSP" module of the test host.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <sstream>
#include <thread>

#include "cam_exports.h"
#include "fake_protocol_module.h"
#include "frame/process_exports.h"
#include "frame_test_device.h"
#include "host_recorder.h"
#include "plugin_library.h"

namespace {

std::string ThreadName(std::thread::id id) {
  std::ostringstream s;
  s << id;
  return s.str();
}

void ListExports(const testhost::PluginLibrary& plugin) {
  int count = 0;
  const char* const* names = testhost::CamExportNames(&count);
  int present = 0;
  std::printf("exports:");
  for (int i = 0; i < count; ++i) {
    const bool has = plugin.Has(names[i]);
    present += has;
    std::printf("%s %s%s", i % 8 == 0 ? "\n " : "", names[i], has ? "" : " (missing)");
  }
  std::printf("\n%d of %d frame exports present\n", present, count);
}

int StreamThroughFakeModule(const testhost::CamExports& ex) {
  testhost::FakeModuleHost modules;
  modules.Install(ex.SetProtInt);
  modules.Install(&::SetProtInt);
  testhost::HostRecorder host;
  auto* dev = new testhost::FrameTestDevice(1, "admin", "secret", 80, "127.0.0.1");
  host.RegisterAll(ex, dev);
  ex.SetProtocol("RTSP", 0, dev);
  ex.SetUrl("rtsp://127.0.0.1/stream0", 0, dev);
  ex.SetCodec(6, 0, dev);
  ex.SetResolution("1920x1080", 0, dev);
  std::printf("UpdateData -> %d\n", ex.UpdateData(dev));
  const auto module = modules.InstanceForStream(0);
  if (!module) {
    std::fprintf(stderr, "example host: no module instance for stream 0\n");
    ex.Quit(dev);
    return 1;
  }
  module->SetAutoStream(true, 40);
  const int32_t connected = ex.Connect(dev, 0);
  std::printf("Connect(0) -> %d, device %s at %s\n", connected,
              ex.IsCamConnected(dev) ? "connected" : "not connected", ex.GetIPAddr(dev));
  const std::size_t wanted = 10;
  const bool arrived = host.WaitFor(testhost::HostKind::Video, wanted, std::chrono::seconds(5));
  std::printf("Disconnect(0) -> %d\n", ex.Disconnect(dev, 0));
  ex.Quit(dev);
  std::size_t shown = 0;
  for (const auto& e : host.EventsOf(testhost::HostKind::Video)) {
    if (shown++ == wanted) break;
    std::printf("frame %2zu: %3zu bytes, stream %u, key %d, codec %d, %dx%d, aspect %u:%u, "
                "module thread %s\n",
                shown, e.data.size(), static_cast<unsigned>(e.words[4]), e.frame.keyFrame,
                e.frame.codec, e.frame.width, e.frame.height, e.frame.aspectX, e.frame.aspectY,
                ThreadName(e.thread).c_str());
  }
  std::printf("audio blocks %zu, alarm states %zu, output states %zu\n",
              host.Count(testhost::HostKind::Audio), host.Count(testhost::HostKind::AlarmState),
              host.Count(testhost::HostKind::AuxState));
  std::printf("module calls:");
  int n = 0;
  for (const auto& name : modules.CallNames()) {
    std::printf("%s %s", n++ % 6 == 0 ? "\n " : "", name.c_str());
  }
  std::printf("\n");
  if (!arrived) {
    std::fprintf(stderr, "example host: fewer than %zu frames arrived\n", wanted);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OrvilantK_cam.so\n", argv[0]);
    return 2;
  }
  try {
    testhost::PluginLibrary plugin(argv[1]);
    ListExports(plugin);
    testhost::CamExports ex(plugin);
    std::printf("loaded %s, engine version %d\n", argv[1], ex.getEngineVersion());
    return StreamThroughFakeModule(ex);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "example host: %s\n", e.what());
    return 1;
  }
}
