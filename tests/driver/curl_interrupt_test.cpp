// A libcurl transfer of the driver joins the camera's request interrupt:
// triggered, it ends a transfer to a camera that stays silent.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "camsim/sim_camera.h"
#include "curl_common.h"
#include "http/request_interrupt.h"

TEST(CurlInterrupt, TriggerEndsATransferToASilentCamera) {
  ASSERT_TRUE(EnsureCurlGlobalInit());
  auto cam = camsim::Camera::Start(camsim::CameraConfig{});
  cam->SetDefaultReply(camsim::Reply::NeverAnswer());
  nc::http::RequestInterrupt interrupt;
  const std::string url = cam->BaseUrl() + "/cgi-bin/admin/restore.cgi";
  auto transfer = std::async(std::launch::async, [&] {
    // The scope is opened on the transfer's own thread, before the join, because
    // JoinRequestInterrupt is given only the curl handle and not the interrupt.
    nc::http::InterruptScope scope(interrupt);
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    const bool joined = JoinRequestInterrupt(curl);
    // A failed join skips the transfer and returns a code that cannot pass for the expected abort.
    const CURLcode rc = joined ? curl_easy_perform(curl) : CURLE_FAILED_INIT;
    curl_easy_cleanup(curl);
    return rc;
  });
  // Triggering only after the request has arrived makes sure that the interrupt meets a transfer
  // already waiting for its answer.
  ASSERT_TRUE(cam->WaitForRequests(1, 5000));
  const auto start = std::chrono::steady_clock::now();
  interrupt.Trigger();
  // Three seconds is far below the transfer's own 30 second timeout, so a result by then cannot
  // come from that timeout.
  ASSERT_EQ(transfer.wait_for(std::chrono::seconds(3)), std::future_status::ready);
  EXPECT_EQ(transfer.get(), CURLE_ABORTED_BY_CALLBACK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}
