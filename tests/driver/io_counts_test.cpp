// The camera's input and output counts against a simulated camera.  No
// export reads them yet (the poll's source refresh does), so this drives the
// driver's device object in the test process; the requests are real.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NCCommon.h"
#include "camsim/sim_camera.h"
#include "camsim/velmora_cgi.h"
#include "velmora_camera.h"

namespace {

constexpr const char* kInputs = "/cgi-bin/admin/param.cgi?action=list&group=Input.NbrOfInputs";
constexpr const char* kOutputs = "/cgi-bin/admin/param.cgi?action=list&group=Output.NbrOfOutputs";

struct IoCounts : ::testing::Test {
  IoCounts() {
    camsim::CameraConfig config;
    config.auth.mode = camsim::AuthMode::Digest;
    sim = camsim::Camera::Start(config);
    cgi = camsim::VelmoraCgi::Install(*sim, camsim::Kv7CameraState());
    camera = std::make_unique<CVelmoraCamera>(1, config.auth.user.c_str(),
                                              config.auth.password.c_str(), sim->port(),
                                              sim->address().c_str());
  }
  std::unique_ptr<camsim::Camera> sim;
  std::shared_ptr<camsim::VelmoraCgi> cgi;
  std::unique_ptr<CVelmoraCamera> camera;
};

}  // namespace

TEST_F(IoCounts, BothCountsFromTheirGroups) {
  cgi->SetParam("root.Input.NbrOfInputs", "4");
  cgi->SetParam("root.Output.NbrOfOutputs", "2");
  EXPECT_EQ(camera->ReadIoCounts(), NC_SUCCESSFUL);
  EXPECT_EQ(camera->InputCount(), 4);
  EXPECT_EQ(camera->OutputCount(), 2);
}

TEST_F(IoCounts, MissingOrUnreadableCountKeepsItsValueAndTheOtherIsStillRead) {
  ASSERT_EQ(camera->ReadIoCounts(), NC_SUCCESSFUL);  // 2 and 1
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

TEST_F(IoCounts, AFailedRequestStopsTheReadAndKeepsWhatWasRead) {
  sim->SetReply(kOutputs, camsim::Reply::ResetConnection());
  cgi->SetParam("root.Input.NbrOfInputs", "5");
  EXPECT_EQ(camera->ReadIoCounts(), NC_COMMUNICATION_ERROR);
  EXPECT_EQ(camera->InputCount(), 5);
  EXPECT_EQ(camera->OutputCount(), 0);
  sim->SetReply(kInputs, camsim::Reply::ResetConnection());
  cgi->SetParam("root.Input.NbrOfInputs", "9");
  EXPECT_EQ(camera->ReadIoCounts(), NC_COMMUNICATION_ERROR);
  EXPECT_EQ(camera->InputCount(), 5);
}
