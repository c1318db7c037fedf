// A camera of the loaded plug-in on a clock the test steps, against a
// simulated camera whose event stream the test writes: the test lets one
// poll run at a time, at a time it chooses, after the bytes it wants the
// poll to read are in the connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "camsim/velmora_cgi.h"
#include "camsim/velmora_events.h"
#include "driver_host.h"
#include "fake_protocol_module.h"
#include "frame/network_camera.h"
#include "host_recorder.h"
#include "step_clock.h"

namespace drivertest {

using testhost::HostEvent;
using testhost::HostKind;

constexpr int64_t kSecond = 10000000;

// (id, added, name) of an alarm or output report; (state, id) of a state report.
struct SourceReport {
  uint32_t id;
  int added;
  std::string name;
  bool operator==(const SourceReport& o) const {
    return id == o.id && added == o.added && name == o.name;
  }
};
struct StateReport {
  int state;
  uint32_t id;
  bool operator==(const StateReport& o) const { return state == o.state && id == o.id; }
};

inline std::ostream& operator<<(std::ostream& o, const SourceReport& r) {
  return o << "{" << r.id << ", " << r.added << ", \"" << r.name << "\"}";
}
inline std::ostream& operator<<(std::ostream& o, const StateReport& r) {
  return o << "{state " << r.state << ", id " << r.id << "}";
}

// The clock of the golden metadata documents, where every test camera starts.
constexpr int64_t kStartTime = 133500000000000000LL;

class EventCamera {
 public:
  // Basic authorization unless a test says otherwise: with Digest every
  // identity read of Connect waits its pause twice.
  explicit EventCamera(camsim::VelmoraState state = camsim::Kv7CameraState(),
                       camsim::AuthMode auth = camsim::AuthMode::Basic);
  ~EventCamera();

  // Creates the device on the step clock with every host callback, the
  // capabilities and the switches, one RTSP H.264 stream (two with
  // secondStream), connects it and waits until the first poll is over.
  void Connect(uint32_t capabilities = 0, bool motion = true, bool io = true,
               bool secondStream = false);
  // Writes each piece as one send on the open stream and waits until they are
  // out, then lets one poll run at time `at` (0: where the clock stands) and
  // waits until it is over.
  void Poll(const std::vector<std::string>& writes = {}, int64_t at = 0);
  // The time the last poll ran at.
  int64_t LastPollTime() const { return lastPoll_; }
  // Lets the poll thread run freely and gives the device back.
  void Quit();
  // Runs in Connect once the device is configured, before its first stream
  // connects (settings a test wants in place from the start).
  std::function<void(testhost::DevHandle)> beforeConnect;

  std::vector<SourceReport> Sources(HostKind kind) const;  // Alarm or Aux
  std::vector<StateReport> States(HostKind kind) const;    // AlarmState or AuxState
  CNetworkCamera* device() const { return static_cast<CNetworkCamera*>(dev); }

  DriverPlugin p;
  testhost::FakeModuleHost modules;
  SimCamera sim;
  std::shared_ptr<camsim::VelmoraEvents> events;
  testhost::HostRecorder rec;
  testhost::StepClock clock{kStartTime};
  testhost::DevHandle dev = nullptr;

 private:
  std::size_t sleeps_ = 0;
  int64_t lastPoll_ = 0;
};

// The stream's metadata message with the mask, fired by the module instance
// of a stream into the plug-in's event callback; its result.
int32_t FireMotionMask(testhost::FakeInstance& module, const std::string& mask);

// A record of a kind the driver passes over: what keeps a poll's read from
// waiting for its timeout when a test has nothing else to send.
inline const std::string kFiller = "Heartbeat:1;\r\n";

// The KV7 camera's state with the given numbers of inputs and outputs.
camsim::VelmoraState CameraWithIo(int inputs, int outputs);

}  // namespace drivertest
