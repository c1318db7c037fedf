/*
 * Plays a scripted session between a simulated camera and the plug-in. Reactions set on the
 * recorder print each report the demo listens for, while the main function changes the camera's
 * state, sends motion masks through the stream's fake module and switches the relay. A report can
 * come later than the change that caused it, so the script waits for a number of printed reports
 * at the points where the order of the output matters. Callbacks are registered before Connect,
 * and the device quits before the simulator stops.
 */
#include "events_demo.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "NCCommon.h"
#include "demo_part.h"
#include "camsim/motion_mask_message.h"
#include "camsim/sim_camera.h"
#include "camsim/velmora_cgi.h"
#include "camsim/velmora_events.h"
#include "frame/alarm_state.h"
#include "host_recorder.h"

namespace example {

namespace {

using testhost::HostEvent;
using testhost::HostKind;

// The export is looked up by name, so the compiler cannot check this signature against the
// plug-in. The call below passes a number, user, password, port and address in that order.
typedef void* (*CreateDeviceFn)(int32_t, const char*, const char*, int32_t, const char*);

const char* AlarmTypeName(NC_Word type) {
  switch (type) {
    case ALARM_MOTION: return "motion";
    case ALARM_INPUT: return "input";
    case ALARM_TAMPER: return "tamper";
    default: return "other";
  }
}

// The position of a value in words depends on the kind of report. An added alarm source has its id
// in word 0 and its type in word 3, while an alarm state has the state in word 0, the id in word 1
// and the type in word 2.
void PrintReports(testhost::HostRecorder& rec) {
  rec.SetReaction(HostKind::Alarm, [](const HostEvent& e) {
    std::printf("  host: alarm source %s: id %u \"%s\" (%s)\n", e.words[1] ? "added" : "removed",
                static_cast<unsigned>(e.words[0]), e.text.c_str(), AlarmTypeName(e.words[3]));
  });
  rec.SetReaction(HostKind::AlarmState, [](const HostEvent& e) {
    std::printf("  host: alarm state of id %u (%s) -> %u\n", static_cast<unsigned>(e.words[1]),
                AlarmTypeName(e.words[2]), static_cast<unsigned>(e.words[0]));
  });
  rec.SetReaction(HostKind::Aux, [](const HostEvent& e) {
    std::printf("  host: relay output %s: id %u\n", e.words[1] ? "added" : "removed",
                static_cast<unsigned>(e.words[0]));
  });
  rec.SetReaction(HostKind::AuxState, [](const HostEvent& e) {
    std::printf("  host: relay output state of id %u -> %u\n", static_cast<unsigned>(e.words[1]),
                static_cast<unsigned>(e.words[0]));
  });
  rec.SetReaction(HostKind::MetaData, [](const HostEvent& e) {
    std::printf("  host: metadata %s document, %d characters:\n%s",
                e.words[4] == METADATA_CONFIG ? "configuration" : "data",
                static_cast<int>(e.words[0]), e.text.c_str());
  });
}

// A metadata message of the stream's module, into the plug-in's event callback.
void SendMask(testhost::FakeInstance& module, const std::string& mask) {
  // The event carries the address of these bytes as an integer, not a copy, so message has to stay
  // alive until FireEvent returns.
  const std::string message = camsim::MotionMaskMessage(mask);
  const NC_Word values[6] = {reinterpret_cast<NC_Word>(message.data()),
                             static_cast<NC_Word>(message.size()), 0, 0, 0, 3};
  module.FireEvent(values);
}

// Index 0 is what the output calls relay 1. The state printed last is read from the simulator, so
// it shows what reached the camera, independently of the result SetAuxValue returned.
void SwitchRelay(const testhost::CamExports& cam, testhost::DevHandle dev,
                 const camsim::VelmoraEvents& events, bool on) {
  std::printf("the host switches relay output 1 %s\n", on ? "on" : "off");
  const int32_t result = cam.SetAuxValue(0, on ? 1 : 0, dev);
  std::printf("SetAuxValue -> %d, the camera's relay 1 is %s\n", result,
              events.OutputState(0) == 1 ? "on" : "off");
}

// n counts the reports of this kind since the recorder started, not the further ones. After 8 s
// without them it prints a note and returns false, and the demo can carry on.
bool Wait(const testhost::HostRecorder& rec, HostKind kind, std::size_t n) {
  // Until the reports are printed, not only received: the demo's own lines
  // come after them.
  if (rec.WaitReacted(kind, n, std::chrono::milliseconds(8000))) return true;
  std::printf("  (still waiting for %s reports)\n", testhost::HostKindName(kind));
  return false;
}

}  // namespace

void DemoEvents(const testhost::PluginLibrary& plugin, const testhost::CamExports& cam,
                const testhost::FakeModuleHost& modules) {
  std::printf("--- motion, inputs, tamper and relays\n");
  camsim::CameraConfig config;
  config.auth.mode = camsim::AuthMode::Basic;
  config.auth.user = "admin";
  config.auth.password = "secret";
  auto sim = camsim::Camera::Start(config);
  auto cgi = camsim::VelmoraCgi::Install(*sim, camsim::Kv7CameraState());
  // The first wait below depends on this number: 2 inputs, 1 motion area and 1 tamper detection
  // make 4 alarm sources.
  cgi->SetParam("root.Input.NbrOfInputs", "2");
  cgi->SetParam("root.Output.NbrOfOutputs", "2");
  auto events = camsim::VelmoraEvents::Install(*sim);
  // What the camera reports as soon as the event stream begins.
  events->SetGreeting(camsim::MotionRecordText(0, true, 0, false) +
                      camsim::TamperRecordText(true, false) + camsim::InputStatusText(0));

  const auto create = plugin.Bind<CreateDeviceFn>("createDevice_0");
  testhost::DevHandle dev = create(3, "admin", "secret", sim->port(), sim->address().c_str());
  testhost::HostRecorder rec;
  // Callbacks and printing reactions are in place before Connect, so reports caused by the
  // greeting at the start of the event stream are printed too.
  rec.RegisterAll(cam, dev);
  PrintReports(rec);
  cam.SetCapabilities(0, NC_CAP_MOTION_LEVEL | NC_CAP_MOTION_GRID, 0, 0, dev);
  cam.SetMotionEnabled(1, dev);
  cam.SetIOEnabled(1, dev);
  cam.SetCodec(6, 0, dev);
  cam.SetProtocol("RTSP", 0, dev);
  cam.SetResolution("1920x1080", 0, dev);
  cam.UpdateData(dev);
  std::printf("KV7 camera at %s, motion and I/O reporting on; Connect: %d\n",
              sim->BaseUrl().c_str(), cam.Connect(dev, 0));

  // Two inputs, the motion area and the tamper detection.
  if (Wait(rec, HostKind::Alarm, 4)) {
    std::printf("the camera reports motion in area 1 and input 1 closed\n");
    // Both changes go out in one write and should give one state report each, hence the 2. Bit 0
    // of the input status stands for input 1.
    events->Write(camsim::MotionRecordText(0, true, 60, true) + camsim::InputStatusText(0x01));
    Wait(rec, HostKind::AlarmState, 2);
  }
  std::shared_ptr<testhost::FakeInstance> stream;
  // The module host can hold instances of other streams and devices, so both the device and stream
  // index 0 must match. Without a match stream stays null and the mask steps are skipped.
  for (const auto& inst : modules.LiveInstances())
    if (inst->creation().frameContext == dev && inst->creation().streamIndex == 0) stream = inst;
  if (stream) {
    std::printf("the stream's metadata shows motion at the top left and in the middle\n");
    SendMask(*stream, camsim::MotionMask({0, 1, 30, 31, 154, 155}));
  }
  SwitchRelay(cam, dev, *events, true);
  std::printf("the motion ends and input 1 opens\n");
  // Counted before the write: a report that arrived between the write and a later count would be
  // taken as an old one, and the wait for two more would run into its timeout.
  const std::size_t states = rec.Count(HostKind::AlarmState);
  events->Write(camsim::MotionRecordText(0, true, 0, false) + camsim::InputStatusText(0));
  if (stream) SendMask(*stream, camsim::MotionMask());
  Wait(rec, HostKind::AlarmState, states + 2);
  SwitchRelay(cam, dev, *events, false);

  // The camera is still running while the plug-in disconnects and quits, and rec, which receives
  // the callbacks, is still in scope.
  std::printf("KV7 Disconnect: %d\n", cam.Disconnect(dev, 0));
  cam.Quit(dev);
  sim->Stop();
  std::printf("KV7 Quit\n");
}

}  // namespace example
