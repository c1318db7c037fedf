// What a camera receives from the plug-in's first request of each Digest
// exchange (the probe) once it has asked for Digest: no password in Base64
// from then on, with as many round trips as before; a camera that only
// knows Basic still gets Basic.  Each case is a camera, the relay switches
// the host makes (through one or two devices of the same camera) and the
// exact requests the camera sees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../http/request_bytes.h"
#include "NCCommon.h"
#include "driver_host.h"

using drivertest::DriverPlugin;
using drivertest::SimCamera;

namespace {

constexpr const char kBasicLine[] = "Authorization: Basic YWRtaW46c2VjcmV0\r\n";  // admin:secret
constexpr const char kOutputTarget[] = "/cgi-bin/io/output.cgi?action=1:/";

// One request as the case expects it: a probe without authorization, with
// Basic, or a Digest answer.
enum class Sent { Bare, Basic, Digest };

enum class Step {
  SwitchFirst,     // SetAuxValue(0, 1) through the first device
  SwitchSecond,    // the same through a second device of the same camera
  CameraTurnsBasic,  // the camera now asks for Basic only
};

struct Case {
  const char* name;
  camsim::AuthMode auth;
  std::vector<Step> steps;
  std::vector<Sent> expected;
};

std::string ProbeBytes(const std::string& host, bool basic) {
  return std::string("GET ") + kOutputTarget + " HTTP/1.0\r\n" + (basic ? kBasicLine : "") +
         httptest::RequestTail(host, true);
}

TEST(DigestProbe, NoBasicCredentialsOnceTheCameraAskedForDigest) {
  const Case cases[] = {
      {"Digest camera: Basic probe only before its first challenge",
       camsim::AuthMode::Digest,
       {Step::SwitchFirst, Step::SwitchFirst, Step::SwitchFirst},
       {Sent::Basic, Sent::Digest, Sent::Bare, Sent::Digest, Sent::Bare, Sent::Digest}},
      {"another device of the same camera probes bare at once",
       camsim::AuthMode::Digest,
       {Step::SwitchFirst, Step::SwitchSecond},
       {Sent::Basic, Sent::Digest, Sent::Bare, Sent::Digest}},
      {"Basic camera keeps getting Basic, one request each",
       camsim::AuthMode::Basic,
       {Step::SwitchFirst, Step::SwitchFirst},
       {Sent::Basic, Sent::Basic}},
      {"camera that turns to Basic is probed with Basic again",
       camsim::AuthMode::Digest,
       {Step::SwitchFirst, Step::CameraTurnsBasic, Step::SwitchFirst, Step::SwitchFirst},
       {Sent::Basic, Sent::Digest, Sent::Bare, Sent::Basic, Sent::Basic}},
  };
  DriverPlugin p;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimCamera sim(camsim::Kv7CameraState(), c.auth);
    testhost::DevHandle first = p.Create(0, sim.address(), sim.port());
    testhost::DevHandle second = p.Create(0, sim.address(), sim.port());
    for (Step step : c.steps) {
      if (step == Step::CameraTurnsBasic) {
        camsim::AuthConfig auth = sim.server->auth();
        auth.mode = camsim::AuthMode::Basic;
        sim.server->SetAuth(auth);
        continue;
      }
      EXPECT_EQ(p.cam.SetAuxValue(0, 1, step == Step::SwitchFirst ? first : second),
                NC_SUCCESSFUL);
    }
    const std::vector<camsim::Request> got = sim.server->Requests();
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE("request " + std::to_string(i));
      EXPECT_EQ(got[i].target, kOutputTarget);
      switch (c.expected[i]) {
        case Sent::Bare:
        case Sent::Basic:
          EXPECT_EQ(got[i].raw, ProbeBytes(sim.address(), c.expected[i] == Sent::Basic));
          break;
        case Sent::Digest:
          EXPECT_EQ(got[i].Header("Authorization").rfind("Digest username=\"admin\"", 0), 0u)
              << got[i].raw;
          EXPECT_TRUE(got[i].authorized) << got[i].authProblem;
          break;
      }
    }
    // Every switch ended with the camera's yes.
    EXPECT_TRUE(got.back().authorized) << got.back().authProblem;
    p.cam.Quit(first);
    p.cam.Quit(second);
  }
}

}  // namespace
