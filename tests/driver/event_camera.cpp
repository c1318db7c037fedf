/*
 * Runs one plug-in device in lockstep with the test. The device's poll thread sleeps on the step
 * clock, and sleeps_ holds how many sleeps the test has waited for, so reaching the next one means
 * that a poll has ended. Connect must come first and consumes the first sleep; each Poll then
 * writes stream bytes, sets the time, permits one round and waits for the following sleep. Host
 * callbacks land in the recorder, from which Sources and States build typed reports.
 */
#include "event_camera.h"

#include <gtest/gtest.h>

#include "camsim/motion_mask_message.h"

namespace drivertest {

EventCamera::EventCamera(camsim::VelmoraState state, camsim::AuthMode auth)
    : sim(std::move(state), auth), events(camsim::VelmoraEvents::Install(*sim.server)) {
  // The fake modules are handed to the plug-in before any device exists, so each device created
  // later can find them.
  modules.Install(p.cam.SetProtInt);
}

EventCamera::~EventCamera() { Quit(); }

void EventCamera::Connect(uint32_t capabilities, bool motion, bool io, bool secondStream) {
  dev = p.Create(0, sim.address(), sim.port());
  // The step clock goes in before the streams connect, so that the first poll already runs on test
  // time.
  device()->SetClock(&clock);
  rec.RegisterAll(p.cam, dev);
  p.cam.SetCapabilities(0, capabilities, 0, 0, dev);
  p.cam.SetMotionEnabled(motion ? 1 : 0, dev);
  p.cam.SetIOEnabled(io ? 1 : 0, dev);
  const uint32_t streams = secondStream ? 2 : 1;
  for (uint32_t i = 0; i < streams; ++i) {
    p.cam.SetCodec(6, i, dev);
    p.cam.SetProtocol("RTSP", i, dev);
    p.cam.SetAddInfo(static_cast<int32_t>(i), i, dev);
    p.cam.SetResolution("1920x1080", i, dev);
  }
  // The hook runs after the default settings, so it can override them, and before UpdateData and
  // the first stream.
  if (beforeConnect) beforeConnect(dev);
  ASSERT_EQ(p.cam.UpdateData(dev), NC_SUCCESSFUL);
  lastPoll_ = clock.Now();
  for (uint32_t i = 0; i < streams; ++i) ASSERT_EQ(p.cam.Connect(dev, i), NC_SUCCESSFUL);
  ASSERT_TRUE(clock.WaitSleeps(++sleeps_));
}

void EventCamera::Poll(const std::vector<std::string>& writes, int64_t at) {
  // The count is taken before writing, so the wait below covers exactly these pieces: with 5
  // already sent and 2 writes it waits for 7.
  const std::size_t before = events->sent();
  for (const std::string& w : writes) events->Write(w);
  ASSERT_TRUE(events->WaitSent(before + writes.size(), 3000)) << "no stream to write to";
  // The time has to be set before Permit, or the released poll could still read the old one. An
  // argument of 0 keeps the current time.
  if (at != 0) clock.Set(at);
  lastPoll_ = clock.Now();
  clock.Permit();
  ASSERT_TRUE(clock.WaitSleeps(++sleeps_));
}

void EventCamera::Quit() {
  // The clock is opened first so that a poll thread held in a sleep can run on while the device is
  // being destroyed.
  clock.Open();
  if (dev != nullptr) p.cam.Quit(dev);
  // Clearing the handle lets a test call Quit itself and the destructor call it again.
  dev = nullptr;
}

std::vector<SourceReport> EventCamera::Sources(HostKind kind) const {
  std::vector<SourceReport> out;
  for (const HostEvent& e : rec.EventsOf(kind))
    out.push_back({static_cast<uint32_t>(e.words[0]), static_cast<int>(e.words[1]), e.text});
  return out;
}

std::vector<StateReport> EventCamera::States(HostKind kind) const {
  std::vector<StateReport> out;
  // State events carry the state first and the id second, the reverse of the source events above.
  for (const HostEvent& e : rec.EventsOf(kind))
    out.push_back({static_cast<int>(e.words[0]), static_cast<uint32_t>(e.words[1])});
  return out;
}

camsim::VelmoraState CameraWithIo(int inputs, int outputs) {
  camsim::VelmoraState s = camsim::Kv7CameraState();
  // Only parameters already in the state are changed; a missing one is not added.
  for (auto& p : s.params) {
    if (p.first == "root.Input.NbrOfInputs") p.second = std::to_string(inputs);
    if (p.first == "root.Output.NbrOfOutputs") p.second = std::to_string(outputs);
  }
  return s;
}

int32_t FireMotionMask(testhost::FakeInstance& module, const std::string& mask) {
  const std::string message = camsim::MotionMaskMessage(mask);
  // The event carries a bare pointer into message, which is valid only until this function
  // returns.
  const NC_Word values[6] = {reinterpret_cast<NC_Word>(message.data()),
                             static_cast<NC_Word>(message.size()), 0, 0, 0, 3};
  return module.FireEvent(values);
}

}  // namespace drivertest
