// A host around one plug-in: the camera plug-in loaded with dlopen and its
// exports bound by name, the fake protocol modules handed over through
// SetProtInt, and a recorder for every host callback.  Devices are frame
// test devices; every per-device call goes through the loaded plug-in.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cam_exports.h"
#include "fake_protocol_module.h"
#include "frame/process_exports.h"
#include "frame_test_device.h"
#include "host_recorder.h"
#include "plugin_library.h"

class FrameHost : public ::testing::Test {
 protected:
  FrameHost() : lib_(NC_CAM_PLUGIN_PATH), ex_(lib_) {
    // The plug-in's own hooks, and those of the frame the test devices are
    // built on: both lead to the same fake modules.
    modules_.Install(ex_.SetProtInt);
    modules_.Install(&::SetProtInt);
  }
  ~FrameHost() override {
    ex_.SetProtInt(nullptr, nullptr, nullptr);
    ::SetProtInt(nullptr, nullptr, nullptr);
  }

  testhost::FrameTestDevice* NewDevice(const char* host = "127.0.0.1", const char* user = "admin",
                                       const char* password = "secret", uint16_t port = 80,
                                       int32_t id = 7) {
    return new testhost::FrameTestDevice(id, user, password, port, host);
  }

  // Configures stream index with a transport and URL and registers every
  // host callback, as a host does before UpdateData.
  void ConfigureStream(testhost::DevHandle dev, uint32_t index, const char* transport,
                       int32_t codec = 6, const char* resolution = "1920x1080") {
    ex_.SetProtocol(transport, index, dev);
    const std::string url = "rtsp://127.0.0.1/stream" + std::to_string(index);
    ex_.SetUrl(url.c_str(), index, dev);
    ex_.SetCodec(codec, index, dev);
    ex_.SetResolution(resolution, index, dev);
  }

  testhost::PluginLibrary lib_;
  testhost::CamExports ex_;
  testhost::FakeModuleHost modules_;
  testhost::HostRecorder rec_;
};
