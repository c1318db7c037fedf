// The camera's input and output counts and its configuration hash against a
// simulated camera.  No export reads them by themselves (the poll's source
// refresh and configuration check do), so this drives the driver's device
// object in the test process; the requests are real.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NCCommon.h"
#include "camsim/sim_camera.h"
#include "camsim/velmora_cgi.h"
#include "velmora_camera.h"

namespace {

// The full targets with their query, so a test can replace the reply to one count and leave the
// other to the simulated parameter list.
constexpr const char* kInputs = "/cgi-bin/admin/param.cgi?action=list&group=Input.NbrOfInputs";
constexpr const char* kOutputs = "/cgi-bin/admin/param.cgi?action=list&group=Output.NbrOfOutputs";

// Gives each test its own simulated camera and a device object pointed at it. The simulator has to
// start first, because the device takes its port and address from it.
struct CameraCgiReads : ::testing::Test {
  CameraCgiReads() {
    camsim::CameraConfig config;
    // The device is given the user and password of this same config, so its Digest login matches
    // what the simulator expects.
    config.auth.mode = camsim::AuthMode::Digest;
    sim = camsim::Camera::Start(config);
    cgi = camsim::VelmoraCgi::Install(*sim, camsim::Kv7CameraState());
    camera = std::make_unique<CVelmoraCamera>(1, config.auth.user.c_str(),
                                              config.auth.password.c_str(), sim->port(),
                                              sim->address().c_str());
  }
  // Members are destroyed in reverse order, so the device object goes before the simulator it
  // talks to.
  std::unique_ptr<camsim::Camera> sim;
  std::shared_ptr<camsim::VelmoraCgi> cgi;
  std::unique_ptr<CVelmoraCamera> camera;
};

}  // namespace

TEST_F(CameraCgiReads, BothCountsFromTheirGroups) {
  cgi->SetParam("root.Input.NbrOfInputs", "4");
  cgi->SetParam("root.Output.NbrOfOutputs", "2");
  EXPECT_EQ(camera->ReadIoCounts(), NC_SUCCESSFUL);
  EXPECT_EQ(camera->InputCount(), 4);
  EXPECT_EQ(camera->OutputCount(), 2);
}

TEST_F(CameraCgiReads, MissingOrUnreadableCountKeepsItsValueAndTheOtherIsStillRead) {
  ASSERT_EQ(camera->ReadIoCounts(), NC_SUCCESSFUL);  // 2 and 1
  // The first read left 2 and 1. With the input row gone the input count stays 2, while the output
  // count still moves from 1 to 3.
  cgi->RemoveParam("root.Input.NbrOfInputs");
  cgi->SetParam("root.Output.NbrOfOutputs", "3");
  EXPECT_EQ(camera->ReadIoCounts(), NC_SUCCESSFUL);
  EXPECT_EQ(camera->InputCount(), 2);
  EXPECT_EQ(camera->OutputCount(), 3);
  // A count that is no plain number (here with a carriage return) is not taken.
  sim->SetReply(kInputs, camsim::Reply::Http(200, "root.Input.NbrOfInputs=6\r\n"));
  sim->SetReply(kOutputs, camsim::Reply::Http(200, "root.Output.NbrOfOutputs=x\n"));
  EXPECT_EQ(camera->ReadIoCounts(), NC_SUCCESSFUL);
  EXPECT_EQ(camera->InputCount(), 2);
  EXPECT_EQ(camera->OutputCount(), 3);
}

TEST_F(CameraCgiReads, AFailedRequestStopsTheReadAndKeepsWhatWasRead) {
  // Only the output request fails. The inputs are read before it, so 5 is already stored when the
  // error comes back, and the output count is still 0 as no read has filled it.
  sim->SetReply(kOutputs, camsim::Reply::ResetConnection());
  cgi->SetParam("root.Input.NbrOfInputs", "5");
  EXPECT_EQ(camera->ReadIoCounts(), NC_COMMUNICATION_ERROR);
  EXPECT_EQ(camera->InputCount(), 5);
  EXPECT_EQ(camera->OutputCount(), 0);
  // Now the input request fails as well, so the 9 set below never arrives and the count stays 5.
  sim->SetReply(kInputs, camsim::Reply::ResetConnection());
  cgi->SetParam("root.Input.NbrOfInputs", "9");
  EXPECT_EQ(camera->ReadIoCounts(), NC_COMMUNICATION_ERROR);
  EXPECT_EQ(camera->InputCount(), 5);
}

TEST_F(CameraCgiReads, ConfigurationHashIsTheFirstLineOfTheBody) {
  constexpr const char* kHash = "/cgi-bin/admin/backuphash.cgi?action=get";
  struct {
    const char* name;
    camsim::Reply reply;
    // What GetConfigHash should return; when false, the hash member below is not compared.
    bool found;
    std::string hash;
  } cases[] = {
      {"plain", camsim::Reply::Http(200, "c0ffee42\nsecond line\n"), true, "c0ffee42"},
      {"the line ending is no part of it", camsim::Reply::Http(200, "c0ffee42\r\n"), true,
       "c0ffee42"},
      {"only the carriage return before the line feed goes",
       camsim::Reply::Http(200, "c0ffee42\r\r\n"), true, "c0ffee42\r"},
      {"an empty first line is an empty hash", camsim::Reply::Http(200, "\r\nabc\n"), true, ""},
      {"a hash longer than the reply buffer has no line feed in it",
       camsim::Reply::Http(200, std::string(1100, 'a') + "\n"), false, ""},
      {"a 200 anywhere will do", camsim::Reply::Http(500, "x200y\n"), true, "x200y"},
      {"no 200 at all", camsim::Reply::Http(500, "abc\n"), false, ""},
      {"no line feed", camsim::Reply::Http(200, "c0ffee42"), false, ""},
      {"no reply", camsim::Reply::ResetConnection(), false, ""},
  };
  // One device object serves all the cases, so a hash found by an earlier case must not show up in
  // a later one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim->SetReply(kHash, c.reply);
    // A marker that tells a failed read, which leaves the caller's string alone, from an empty
    // first line, which succeeds and overwrites it with "".
    std::string hash = "before";
    EXPECT_EQ(camera->GetConfigHash(hash), c.found);
    EXPECT_EQ(hash, c.found ? c.hash : "before");
  }
}
