// Pan/tilt/zoom, lens, preset and tour operations through the loaded plug-in
// against a simulated camera's PTZ CGIs: the exact request lines each
// operation sends, the port they go to, the pauses of the lens steps, the
// kept connection and its idle rule, and the results on failing cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "NCCommon.h"
#include "camsim/rtsp_describe.h"
#include "camsim/velmora_ptz_cgi.h"
#include "device_clock.h"
#include "driver_host.h"

using drivertest::DriverPlugin;
using testhost::DevHandle;

namespace {

constexpr const char* kPanTilt = "GET /cgi-bin/com/ptz.cgi?continuouspantiltmove=";
constexpr const char* kZoom = "GET /cgi-bin/com/ptz.cgi?continuouszoommove=";
constexpr const char* kFocus = "GET /cgi-bin/com/ptz.cgi?continuousfocusmove=";
constexpr const char* kIris = "GET //cgi-bin/ptz_mot.cgi?irisstep=";

std::string Line(const camsim::Request& r) { return r.method + " " + r.target + " " + r.version; }
std::string Get(const std::string& prefix, const std::string& value) {
  return prefix + value + " HTTP/1.0";
}

// A PTZ camera on its control port and on 80, the port tours go to.
struct PtzCamera {
  explicit PtzCamera(camsim::AuthMode auth = camsim::AuthMode::Basic) {
    camsim::CameraConfig config;
    config.ports = {0, 80};
    config.auth.mode = auth;
    config.auth.user = drivertest::kUser;
    config.auth.password = drivertest::kPassword;
    sim = camsim::Camera::Start(config);
    camsim::InstallPtzCgi(*sim);
  }
  ~PtzCamera() { sim->Stop(); }
  std::unique_ptr<camsim::Camera> sim;
};

struct Call {
  std::function<int32_t(const testhost::CamExports&, DevHandle)> op;
  int32_t result;
};

// Where one request arrived: on port 80 or the control port, over which
// connection of the camera (1-based, in the order they were opened).
struct Where {
  bool port80;
  int connection;
};

struct PtzCase {
  const char* name;
  std::vector<Call> calls;
  std::vector<std::string> lines;  // every request line, in order
  bool tourPort = false;           // the requests went to port 80
  bool noPort = false;             // the device has port 0: every request goes to 80
  std::vector<Where> where = {};   // per request, instead of the two above
};

Call MoveCall(int32_t dir, int32_t speed, int32_t result) {
  return {[dir, speed](const testhost::CamExports& c, DevHandle d) { return c.Move(dir, speed, d); },
          result};
}
// A complete Move pair: pan direction, then tilt direction.
std::vector<Call> MovePair(int32_t panDir, int32_t pan, int32_t tiltDir, int32_t tilt) {
  return {MoveCall(panDir, pan, NC_PTZ_WAITING_SECOND_MOVE), MoveCall(tiltDir, tilt, NC_SUCCESSFUL)};
}
std::vector<Call> Join(std::vector<std::vector<Call>> parts) {
  std::vector<Call> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
#define CALL(expr, result) \
  Call { [](const testhost::CamExports& c, DevHandle d) { return c.expr; }, result }

}  // namespace

TEST(Ptz, EveryOperationSendsItsExactRequestLines) {
  const std::vector<PtzCase> cases = {
      {"a Move pair sends the speeds held at the second call",
       MovePair(3, 50, 4, 20),
       {Get(kPanTilt, "50,20")}},
      {"negative directions and full speed", MovePair(2, 250, 5, -5), {Get(kPanTilt, "-100,-100")}},
      {"a repeated pair is sent once", Join({MovePair(3, 20, 9, 0), MovePair(3, 20, 9, 0)}),
       {Get(kPanTilt, "20,0")}},
      {"a stop pair is sent every time",
       {CALL(StopPanTilt(d), NC_SUCCESSFUL), CALL(StopPanTilt(d), NC_SUCCESSFUL)},
       {Get(kPanTilt, "0,0"), Get(kPanTilt, "0,0")}},
      {"Stop sends pan/tilt, focus and zoom stops; the same move afterwards is sent again",
       Join({MovePair(3, 20, 9, 0), {CALL(Stop(d), NC_SUCCESSFUL)}, MovePair(3, 20, 9, 0)}),
       {Get(kPanTilt, "20,0"), Get(kPanTilt, "0,0"), Get(kFocus, "0"), Get(kZoom, "0"),
        Get(kPanTilt, "20,0")}},
      {"a tour stop answers 1 and the same move afterwards is sent again",
       Join({MovePair(3, 20, 9, 0), {CALL(PtzTour(18, 0, 2, d), NC_INVALID_DATA)},
             MovePair(3, 20, 9, 0)}),
       {Get(kPanTilt, "20,0"), Get(kPanTilt, "0,0"), Get(kPanTilt, "20,0")}},
      {"zoom: speed 0 on a new camera sends nothing; the speed's size is not sent",
       {CALL(Zoom(6, 0, d), NC_SUCCESSFUL), CALL(Zoom(6, 50, d), NC_SUCCESSFUL),
        CALL(Zoom(7, 5, d), NC_SUCCESSFUL), CALL(Zoom(9, 5, d), NC_SUCCESSFUL),
        CALL(Zoom(6, 0, d), NC_SUCCESSFUL), CALL(Zoom(7, 0, d), NC_SUCCESSFUL)},
       {Get(kZoom, "10"), Get(kZoom, "-10"), Get(kZoom, "0"), Get(kZoom, "0"), Get(kZoom, "0")}},
      {"zoom of another type sends 0 and keeps the base speed (0 here) as the last one",
       {CALL(Zoom(9, 5, d), NC_SUCCESSFUL), CALL(Zoom(6, 0, d), NC_SUCCESSFUL)},
       {Get(kZoom, "0")}},
      {"iris steps and their stops (any other type closes)",
       {CALL(IncIris(10, 1, d), NC_SUCCESSFUL), CALL(IncIris(11, 1, d), NC_SUCCESSFUL),
        CALL(IncIris(12, 3, d), NC_SUCCESSFUL), CALL(SetAutoIris(1, d), NC_SUCCESSFUL)},
       {Get(kIris, "1"), Get(kIris, "stop"), Get(kIris, "-1"), Get(kIris, "stop"), Get(kIris, "-1"),
        Get(kIris, "stop")}},
      {"focus steps: raising the focus value moves the negative way",
       {CALL(IncFocus(13, 1, d), NC_SUCCESSFUL), CALL(IncFocus(12, 1, d), NC_SUCCESSFUL),
        CALL(IncFocus(5, 1, d), NC_SUCCESSFUL)},
       {Get(kFocus, "-10"), Get(kFocus, "0"), Get(kFocus, "10"), Get(kFocus, "0"),
        Get(kFocus, "10"), Get(kFocus, "0")}},
      {"presets are counted from 1",
       {CALL(GoToPreset(0, d), NC_SUCCESSFUL), CALL(SavePreset(0, d), NC_SUCCESSFUL),
        CALL(GoToPreset(41, d), NC_SUCCESSFUL)},
       {"GET /cgi-bin/com/ptz.cgi?gotoserverpresetno=1 HTTP/1.0",
        "GET /cgi-bin/com/ptzconfig.cgi?setserverpresetno=1 HTTP/1.0",
        "GET /cgi-bin/com/ptz.cgi?gotoserverpresetno=42 HTTP/1.0"}},
      {"a tour goes to port 80; another kind sends nothing",
       {CALL(PtzTour(18, 1, 2, d), NC_SUCCESSFUL), CALL(PtzTour(17, 1, 2, d), NC_INVALID_DATA)},
       {"GET /cgi-bin/com/ptz.cgi?gotoserversequenceno=3 HTTP/1.0"},
       true},
      {"a device without a port asks the default HTTP port",
       {CALL(GoToPreset(4, d), NC_SUCCESSFUL), CALL(IncIris(10, 1, d), NC_SUCCESSFUL)},
       {"GET /cgi-bin/com/ptz.cgi?gotoserverpresetno=5 HTTP/1.0", Get(kIris, "1"),
        Get(kIris, "stop")},
       false, true},
      {"a tour beside the kept connection to the control port goes to 80 over a connection of "
       "its own; the kept one carries the next requests",
       {CALL(GoToPreset(0, d), NC_SUCCESSFUL), CALL(PtzTour(18, 1, 2, d), NC_SUCCESSFUL),
        CALL(GoToPreset(1, d), NC_SUCCESSFUL), CALL(PtzTour(18, 1, 3, d), NC_SUCCESSFUL),
        CALL(Zoom(6, 5, d), NC_SUCCESSFUL)},
       {"GET /cgi-bin/com/ptz.cgi?gotoserverpresetno=1 HTTP/1.0",
        "GET /cgi-bin/com/ptz.cgi?gotoserversequenceno=3 HTTP/1.0",
        "GET /cgi-bin/com/ptz.cgi?gotoserverpresetno=2 HTTP/1.0",
        "GET /cgi-bin/com/ptz.cgi?gotoserversequenceno=4 HTTP/1.0", Get(kZoom, "10")},
       false, false, {{false, 1}, {true, 2}, {false, 1}, {true, 3}, {false, 1}}},
      {"without a port the tour shares the kept connection to 80",
       {CALL(GoToPreset(0, d), NC_SUCCESSFUL), CALL(PtzTour(18, 1, 2, d), NC_SUCCESSFUL),
        CALL(GoToPreset(1, d), NC_SUCCESSFUL)},
       {"GET /cgi-bin/com/ptz.cgi?gotoserverpresetno=1 HTTP/1.0",
        "GET /cgi-bin/com/ptz.cgi?gotoserversequenceno=3 HTTP/1.0",
        "GET /cgi-bin/com/ptz.cgi?gotoserverpresetno=2 HTTP/1.0"},
       false, true, {{true, 1}, {true, 1}, {true, 1}}},
  };

  DriverPlugin p;
  for (const PtzCase& c : cases) {
    SCOPED_TRACE(c.name);
    PtzCamera cam;
    const DevHandle dev = p.Create(0, cam.sim->address(), c.noPort ? 0 : cam.sim->port(0));
    for (size_t i = 0; i < c.calls.size(); ++i)
      EXPECT_EQ(c.calls[i].op(p.cam, dev), c.calls[i].result) << "call " << i;
    const std::vector<camsim::Request> got = camsim::PtzRequests(*cam.sim);
    std::vector<std::string> lines;
    for (size_t i = 0; i < got.size(); ++i) {
      const camsim::Request& r = got[i];
      lines.push_back(Line(r));
      const bool port80 = c.where.empty() ? c.tourPort || c.noPort : c.where.at(i).port80;
      EXPECT_EQ(r.localPort, port80 ? 80 : cam.sim->port(0)) << Line(r);
      if (!c.where.empty()) {
        EXPECT_EQ(r.connection, c.where.at(i).connection) << Line(r);
      }
      EXPECT_EQ(r.Header("Authorization"), "Basic YWRtaW46c2VjcmV0") << "Basic, never Digest";
    }
    EXPECT_EQ(lines, c.lines);
    // Every connection but the kept one was the request's own and is closed.
    int connections = 0;
    for (const Where& w : c.where) connections = std::max(connections, w.connection);
    if (connections > 1) {
      EXPECT_TRUE(cam.sim->WaitForClosedConnections(static_cast<size_t>(connections - 1), 2000));
    }
    EXPECT_EQ(cam.sim->Requests().size(), got.size()) << "nothing but PTZ requests";
    p.cam.Quit(dev);
  }
}

// The lens steps wait on the host thread between the step and its stop.
TEST(Ptz, LensStepsPauseBeforeTheirStop) {
  DriverPlugin p;
  PtzCamera cam;
  const DevHandle dev = p.Create(0, cam.sim->address(), cam.sim->port(0));
  struct Step {
    const char* name;
    std::function<int32_t()> op;
    int minGapMs;
  };
  const std::vector<Step> steps = {
      {"iris", [&] { return p.cam.IncIris(10, 1, dev); }, 50},
      {"focus", [&] { return p.cam.IncFocus(13, 1, dev); }, 5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    cam.sim->ClearRecords();
    ASSERT_EQ(s.op(), NC_SUCCESSFUL);
    const auto got = camsim::PtzRequests(*cam.sim);
    ASSERT_EQ(got.size(), 2u);
    // From the step's arrival: the camera stamps its reply's end only after
    // the plug-in may already have read it and begun its pause.
    const auto gap = std::chrono::duration_cast<std::chrono::microseconds>(got[1].receivedAt -
                                                                           got[0].receivedAt);
    EXPECT_GE(gap.count(), s.minGapMs * 1000);
    EXPECT_EQ(got[0].connection, got[1].connection) << "the step and its stop share the connection";
  }
  p.cam.Quit(dev);
}

// One kept connection: requests within 10 s of the previous one reuse it, a
// request after more than 10 s closes it and opens a new one; a clock that
// went back closes nothing.
TEST(Ptz, KeptConnectionIsReusedWithinTenSecondsAndRenewedAfter) {
  DriverPlugin p;
  PtzCamera cam;
  drivertest::OffsetClock clock;
  const DevHandle dev = p.Create(0, cam.sim->address(), cam.sim->port(0));
  drivertest::UseClock(dev, &clock);
  struct Step {
    int64_t advanceS;
    int connection;  // 1-based connection of the request
  };
  const std::vector<Step> steps = {{0, 1}, {3, 1}, {9, 1}, {11, 2}, {-60, 2}, {9, 2}, {11, 3}};
  for (size_t i = 0; i < steps.size(); ++i) {
    clock.AdvanceSeconds(steps[i].advanceS);
    ASSERT_EQ(p.cam.GoToPreset(static_cast<int32_t>(i), dev), NC_SUCCESSFUL);
  }
  const auto got = camsim::PtzRequests(*cam.sim);
  ASSERT_EQ(got.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(got[i].connection, steps[i].connection) << "request " << i;
  EXPECT_TRUE(cam.sim->WaitForClosedConnections(2, 2000)) << "renewed connections are closed";
  p.cam.Quit(dev);
}

// What the host gets from a camera that fails: a reset before any answer is
// 7 and nothing further is sent (and a failed pair is sent again); an
// authorization error page still counts as done; no camera at all is 7.
TEST(Ptz, FailingCamerasGiveCommunicationErrorsAndErrorPagesCountAsDone) {
  DriverPlugin p;
  {
    PtzCamera cam;
    camsim::InstallPtzCgi(*cam.sim, camsim::Reply::ResetConnection());
    const DevHandle dev = p.Create(0, cam.sim->address(), cam.sim->port(0));
    EXPECT_EQ(p.cam.Stop(dev), NC_COMMUNICATION_ERROR);
    EXPECT_EQ(p.cam.IncIris(10, 1, dev), NC_COMMUNICATION_ERROR);
    EXPECT_EQ(p.cam.IncFocus(13, 1, dev), NC_COMMUNICATION_ERROR);
    EXPECT_EQ(p.cam.Move(3, 20, dev), NC_PTZ_WAITING_SECOND_MOVE);
    EXPECT_EQ(p.cam.Move(9, 0, dev), NC_COMMUNICATION_ERROR);
    EXPECT_EQ(p.cam.Move(3, 20, dev), NC_PTZ_WAITING_SECOND_MOVE);
    EXPECT_EQ(p.cam.Move(9, 0, dev), NC_COMMUNICATION_ERROR);
    EXPECT_EQ(p.cam.PtzTour(18, 0, 0, dev), NC_COMMUNICATION_ERROR);
    std::vector<std::string> lines;
    for (const auto& r : camsim::PtzRequests(*cam.sim)) lines.push_back(Line(r));
    EXPECT_EQ(lines, (std::vector<std::string>{Get(kPanTilt, "0,0"), Get(kIris, "1"),
                                               Get(kFocus, "-10"), Get(kPanTilt, "20,0"),
                                               Get(kPanTilt, "20,0"), Get(kPanTilt, "0,0")}));
    p.cam.Quit(dev);
  }
  {
    PtzCamera cam(camsim::AuthMode::Digest);
    const DevHandle dev = p.Create(0, cam.sim->address(), cam.sim->port(0));
    EXPECT_EQ(p.cam.GoToPreset(0, dev), NC_SUCCESSFUL) << "a 401 page is an answer";
    EXPECT_EQ(cam.sim->Requests().size(), 1u) << "no Digest retry";
    p.cam.Quit(dev);
  }
  {
    PtzCamera cam;
    const std::string address = cam.sim->address();
    const uint16_t port = cam.sim->port(0);
    cam.sim->Stop();
    camsim::RefusingPort refusing(address, port);
    const DevHandle dev = p.Create(0, address, port);
    EXPECT_EQ(p.cam.GoToPreset(0, dev), NC_COMMUNICATION_ERROR);
    EXPECT_EQ(p.cam.SavePreset(0, dev), NC_COMMUNICATION_ERROR);
    EXPECT_EQ(p.cam.Zoom(6, 5, dev), NC_COMMUNICATION_ERROR);
    p.cam.Quit(dev);
  }
}

// PTZ operations of one camera from several host threads take turns on the
// one connection: every request arrives whole and is answered.
TEST(Ptz, OperationsFromManyThreadsTakeTurnsOnOneConnection) {
  DriverPlugin p;
  PtzCamera cam;
  const DevHandle dev = p.Create(0, cam.sim->address(), cam.sim->port(0));
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  std::vector<std::future<int>> done;
  for (int t = 0; t < kThreads; ++t) {
    done.push_back(std::async(std::launch::async, [&p, dev, t] {
      int failures = 0;
      for (int i = 0; i < kEach; ++i) {
        failures += p.cam.GoToPreset(t * 100 + i, dev) != NC_SUCCESSFUL;
        failures += p.cam.Zoom(t % 2 == 0 ? 6 : 7, 5, dev) != NC_SUCCESSFUL;
      }
      return failures;
    }));
  }
  for (auto& f : done) EXPECT_EQ(f.get(), 0);
  const auto got = camsim::PtzRequests(*cam.sim);
  EXPECT_EQ(got.size(), static_cast<size_t>(kThreads * kEach * 2));
  for (const auto& r : got) EXPECT_EQ(r.connection, 1) << Line(r);
  p.cam.Quit(dev);
}

// A reply longer than the 100-byte reply buffer is read to its end, so the
// next request's reply is its own: here the camera never answers the second
// request, which must fail instead of taking the rest of the first reply.
// Where the end cannot be found within the bounds, the kept connection goes
// and the second request opens a new one.
TEST(Ptz, AReplyLongerThanTheBufferIsConsumedBeforeTheNextRequest) {
  using camsim::Reply;
  using camsim::ReplyEnd;
  const std::string longBody(300, 'b');
  struct Case {
    const char* name;
    Reply first;
    int secondConnection;
  };
  const std::vector<Case> cases = {
      {"a reply that fits", Reply::Http(200, "OK\r\n", {}, ReplyEnd::KeepAlive), 1},
      {"a body past the buffer", Reply::Http(200, longBody, {}, ReplyEnd::KeepAlive), 1},
      {"a header past the buffer",
       Reply::Http(200, "OK\r\n", {{"X-Padding", std::string(200, 'h')}}, ReplyEnd::KeepAlive), 1},
      {"a long reply in pieces",
       Reply::Pieces({{0, Reply::Http(200, longBody).Bytes().substr(0, 150)},
                      {30, Reply::Http(200, longBody).Bytes().substr(150)}},
                     ReplyEnd::KeepAlive),
       1},
      {"a body past the bound drops the connection",
       Reply::Http(200, std::string(100000, 'b'), {}, ReplyEnd::KeepAlive), 2},
      {"a long reply without a length drops the connection",
       Reply::Raw("HTTP/1.0 200 OK\r\n\r\n" + longBody, ReplyEnd::KeepAlive), 2},
  };
  DriverPlugin p;
  std::vector<std::future<void>> runs;
  for (const Case& c : cases) {
    runs.push_back(std::async(std::launch::async, [&p, &c] {
      SCOPED_TRACE(c.name);
      PtzCamera cam;
      cam.sim->SetReply("/cgi-bin/com/ptz.cgi?gotoserverpresetno=1", c.first);
      cam.sim->SetReply("/cgi-bin/com/ptz.cgi?gotoserverpresetno=2", Reply::NeverAnswer());
      const DevHandle dev = p.Create(0, cam.sim->address(), cam.sim->port(0));
      EXPECT_EQ(p.cam.GoToPreset(0, dev), NC_SUCCESSFUL);
      EXPECT_EQ(p.cam.GoToPreset(1, dev), NC_COMMUNICATION_ERROR) << "no reply of its own";
      const auto got = camsim::PtzRequests(*cam.sim);
      ASSERT_EQ(got.size(), 2u);
      EXPECT_EQ(got[0].connection, 1);
      EXPECT_EQ(got[1].connection, c.secondConnection);
      p.cam.Quit(dev);
    }));
  }
  for (auto& r : runs) r.get();
}
