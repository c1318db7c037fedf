// The example host: loads the camera plug-in by path and drives it the way a
// recording server does, printing what it sees.  The cameras are simulated
// on loopback, and the host's streaming modules "RTSP" and "Web based" are
// the test host's fakes, so the frames printed went from a module through
// the plug-in to the host's video callback.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "cam_exports.h"
#include "camsim/sim_camera.h"
#include "camsim/velmora_cgi.h"
#include "config_demo.h"
#include "demo_part.h"
#include "events_demo.h"
#include "camsim/rtsp_describe.h"
#include "camsim/talk_sink.h"
#include "camsim/velmora_ptz_cgi.h"
#include "fake_protocol_module.h"
#include "firmware_demo.h"
#include "import_demo.h"
#include "plugin_library.h"
#include "ptz_talk_demo.h"

namespace {

typedef void* (*CreateDeviceFn)(int32_t, const char*, const char*, int32_t, const char*);
typedef void (*RegisterPluginFn)(uint8_t*, uint8_t*);
typedef int32_t (*GetXmlDescFn)(void**, int32_t*);
typedef int32_t (*GetTextFn)(char*, int32_t);

const char* CodecName(int32_t codec) {
  switch (codec) {
    case 6: return "H.264";
    case 8: return "JPEG";
    default: return "codec";
  }
}

// The host's video callback: context is the camera's name.
int32_t NC_STDCALL OnVideo(void* context, const uint8_t* /*data*/, int32_t length,
                           int32_t /*reserved*/, uint32_t /*timeLo*/, uint32_t /*timeHi*/,
                           FrameInfo* info, int32_t streamIndex, void* /*param*/) {
  std::printf("  frame  %s stream %d: %d bytes, %s, key frame %d, %dx%d, aspect %u:%u\n",
              static_cast<const char*>(context), streamIndex, length, CodecName(info->codec),
              info->keyFrame, info->width, info->height, info->aspectX, info->aspectY);
  return 0;
}

struct Camera {
  const char* name;
  int family;
  camsim::VelmoraState state;
  std::unique_ptr<camsim::Camera> sim;
  std::shared_ptr<camsim::VelmoraCgi> cgi;
  testhost::DevHandle dev = nullptr;
  std::unique_ptr<camsim::TalkSink> talk;
};

constexpr uint16_t kTalkPort = 5004;

// The camera with its RTSP listener on 554 for the talk-back probe, and its
// talk receiver; without them when 554 cannot be bound (not root).
std::unique_ptr<camsim::Camera> StartSimulator(camsim::CameraConfig config, Camera* c) {
  config.ports = {0, camsim::kRtspPort};
  try {
    auto sim = camsim::Camera::Start(config);
    camsim::InstallDescribe(*sim, camsim::DescribeReply(camsim::TalkSdp(kTalkPort, "PCMU/8000")));
    c->talk = std::make_unique<camsim::TalkSink>(sim->address(), kTalkPort);
    return sim;
  } catch (const std::exception&) {
    c->talk.reset();
    config.ports = {0};
    return camsim::Camera::Start(config);
  }
}

std::shared_ptr<testhost::FakeInstance> StreamOf(const testhost::FakeModuleHost& modules,
                                                 testhost::DevHandle dev, uint32_t index) {
  for (const auto& inst : modules.LiveInstances())
    if (inst->creation().frameContext == dev && inst->creation().streamIndex == index) return inst;
  return nullptr;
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

int Run(const char* path) {
  testhost::PluginLibrary plugin(path);
  ListExports(plugin);
  testhost::CamExports cam(plugin);
  std::printf("loaded %s, engine version %d\n", path, cam.getEngineVersion());

  uint8_t kind = 0, models = 0;
  plugin.Bind<RegisterPluginFn>("registerPlugin")(&kind, &models);
  std::printf("registerPlugin: kind %u, %u models\n", kind, models);
  char vendor[64];
  plugin.Bind<GetTextFn>("GetDeviceVendor")(vendor, 0);
  for (int m = 0; m < 2; ++m) {
    char model[16];
    plugin.Bind<GetTextFn>(m == 0 ? "GetDeviceModel_0" : "GetDeviceModel_1")(model, 0);
    void* doc = nullptr;
    int32_t size = 0;
    plugin.Bind<GetXmlDescFn>(m == 0 ? "GetXmlDesc_0" : "GetXmlDesc_1")(&doc, &size);
    std::printf("model %d: %s %s, capability document of %d bytes\n", m, vendor, model, size);
  }

  testhost::FakeModuleHost modules;
  modules.Install(cam.SetProtInt);

  CreateDeviceFn create[2] = {plugin.Bind<CreateDeviceFn>("createDevice_0"),
                              plugin.Bind<CreateDeviceFn>("createDevice_1")};
  Camera cameras[2] = {{"KV7", 0, camsim::Kv7CameraState(), nullptr, nullptr, nullptr, nullptr},
                       {"RX9", 1, camsim::Rx9CameraState(), nullptr, nullptr, nullptr, nullptr}};
  for (Camera& c : cameras) {
    camsim::CameraConfig config;
    // Digest for one, Basic for the other (a Digest camera makes the RX9's
    // long pause count twice: once for the probe, once for the retry).
    config.auth.mode = c.family == 0 ? camsim::AuthMode::Digest : camsim::AuthMode::Basic;
    config.auth.user = "admin";
    config.auth.password = "secret";
    c.sim = StartSimulator(config, &c);
    c.cgi = camsim::VelmoraCgi::Install(*c.sim, c.state);
    camsim::InstallPtzCgi(*c.sim);
    c.dev = create[c.family](c.family + 1, "admin", "secret", c.sim->port(),
                             c.sim->address().c_str());
    std::printf("%s camera simulated at %s, device created\n", c.name, c.sim->BaseUrl().c_str());
    cam.SetVideoClbk(&OnVideo, nullptr, const_cast<char*>(c.name), c.dev);
    cam.SetCodec(6, 0, c.dev);
    cam.SetProtocol("RTSP", 0, c.dev);
    cam.SetAddInfo(0, 0, c.dev);
    cam.SetResolution("1920x1080", 0, c.dev);
    cam.SetCodec(8, 1, c.dev);
    cam.SetProtocol("Motion Jpeg", 1, c.dev);
    cam.SetResolution("640x480", 1, c.dev);
    cam.SetVideoPort(80, 1, c.dev);
    std::printf("%s UpdateData: %d\n", c.name, cam.UpdateData(c.dev));
  }

  // The identity read waits for the camera (1 s for KV7, 10 s for RX9):
  // both cameras connect at the same time, each on a host thread of its own.
  std::vector<std::future<void>> connects;
  for (Camera& c : cameras) {
    connects.push_back(std::async(std::launch::async, [&cam, &c] {
      const int32_t r0 = cam.Connect(c.dev, 0);
      const int32_t r1 = cam.Connect(c.dev, 1);
      char v[100], m[100], f[100], s[100], info[2048];
      cam.GetDeviceInformation(v, m, f, s, info, c.dev);
      std::printf("%s Connect: stream 0 -> %d, stream 1 -> %d\n"
                  "  vendor \"%s\", model \"%s\", firmware \"%s\", serial \"%s\"\n"
                  "  description %s\n",
                  c.name, r0, r1, v, m, f, s, info);
    }));
  }
  for (auto& f : connects) f.get();

  for (Camera& c : cameras) {
    std::printf("%s frames from the streaming modules:\n", c.name);
    if (auto h264 = StreamOf(modules, c.dev, 0)) {
      FrameInfo info;
      info.keyFrame = 1;
      info.codec = 6;
      info.width = 1920;
      info.height = 1080;
      h264->FireVideo(testhost::H264KeyFrame(), info);
      info.keyFrame = 0;
      h264->FireVideo(testhost::H264DeltaFrame(), info);
    }
    if (auto mjpeg = StreamOf(modules, c.dev, 1)) mjpeg->FireFrameCallback(testhost::JpegFrame(), 0, 8);
  }

  example::DemoPtzAndTalk(cam, cameras[0].dev, cameras[0].name, *cameras[0].sim,
                          cameras[0].talk.get());
  // The RX9 camera takes Basic credentials, as libcurl sends them.
  example::DemoFirmware(cam, cameras[1].dev, cameras[1].name, *cameras[1].sim);

  for (Camera& c : cameras) {
    std::printf("%s Disconnect: %d %d\n", c.name, cam.Disconnect(c.dev, 1), cam.Disconnect(c.dev, 0));
    cam.Quit(c.dev);
    c.sim->Stop();
    if (c.talk) c.talk->Stop();
    std::printf("%s Quit\n", c.name);
  }
  example::DemoEvents(plugin, cam, modules);
  example::DemoConfiguration(plugin, cam);
  example::DemoImport(plugin, cam);
  cam.SetProtInt(nullptr, nullptr, nullptr);
  return 0;
}

}  // namespace

// Loads the plug-in and runs only one part ("events", "config" or "import").
int RunPart(const char* path, const std::string& part) {
  if (part == "events") return example::RunDemoPart(path, example::DemoEvents);
  if (part == "config") return example::RunConfigDemo(path);
  if (part == "import") {
    return example::RunDemoPart(path, [](const testhost::PluginLibrary& plugin,
                                         const testhost::CamExports& cam,
                                         const testhost::FakeModuleHost&) {
      example::DemoImport(plugin, cam);
    });
  }
  std::fprintf(stderr, "unknown part \"%s\" (events, config, import)\n", part.c_str());
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OrvilantK_cam.so [events|config|import]\n", argv[0]);
    return 2;
  }
  try {
    if (argc > 2) return RunPart(argv[1], argv[2]);
    return Run(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "example host: %s\n", e.what());
    return 1;
  }
}
