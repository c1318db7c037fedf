// The firmware upload's fixed bytes and rules: the multipart head and tail,
// the URLs of the three requests with and without a port, the body size at
// the edge of 32 bits, and what each camera reply text means.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cgi_request.h"
#include "firmware_body.h"

namespace {

TEST(FirmwareBodyTest, HeadAndTailAreTheMultipartTextsAroundTheImage) {
  // The whole head is 178 bytes, and its first line takes 44 of them: 2 dashes, the 24 dashes and
  // 16 characters of the boundary, and CR LF.
  EXPECT_EQ(velmora::kFirmwareHead.size(), 178u);
  EXPECT_EQ(velmora::kFirmwareTail.size(), 48u);
  EXPECT_EQ(velmora::kFirmwareHead.substr(0, 44), "--" + std::string(24, '-') + "5c7023f32c31289b\r\n");
  // The closing delimiter repeats the head's boundary, so its 26 dashes are the 2 of the delimiter
  // plus the 24 of the boundary. With both CR LF pairs and the final two dashes that makes 2 + 26
  // + 16 + 2 + 2 = 48 bytes.
  EXPECT_EQ(velmora::kFirmwareTail, "\r\n" + std::string(26, '-') + "5c7023f32c31289b--\r\n");
}

TEST(FirmwareBodyTest, UrlsCarryThePortOnlyWhenItIsNeither0Nor80) {
  struct Case {
    uint16_t port;
    const char* path;
    const char* url;
  };
  const Case cases[] = {
      {0, velmora::kBeforeUpgradePath, "http://10.1.2.3/cgi-bin/admin/beforeupgrade.cgi"},
      {80, velmora::kRestartPath, "http://10.1.2.3/cgi-bin/admin/restart.cgi"},
      {8080, velmora::kFirmwareUploadPath,
       "http://10.1.2.3:8080/cgi-bin/admin/firmwareupgrade.cgi?filename=uImage_userland_all.upg"},
      {65535, velmora::kRestartPath, "http://10.1.2.3:65535/cgi-bin/admin/restart.cgi"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(velmora::CameraRequestUrl("10.1.2.3", c.port, c.path), c.url);
}

TEST(FirmwareBodyTest, BodySizeThatWouldWrapIsRefused) {
  struct Case {
    uint32_t image;
    bool fits;
    uint32_t body;
  };
  // Head and tail add 178 + 48 = 226 bytes. An image of 0xFFFFFFFF - 226 fills the 32 bits
  // exactly; one byte more would wrap the sum to 0.
  const Case cases[] = {
      {0, true, 226},
      {1000, true, 1226},
      {0xFFFFFFFFu - 227u, true, 0xFFFFFFFFu - 1u},
      {0xFFFFFFFFu - 226u, true, 0xFFFFFFFFu},
      {0xFFFFFFFFu - 225u, false, 0},
      {0xFFFFFFFFu, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    uint32_t body = 0;
    EXPECT_EQ(velmora::FirmwareBodySize(c.image, &body), c.fits);
    if (c.fits) {
      EXPECT_EQ(body, c.body);
    }
  }
}

TEST(FirmwareBodyTest, ReplyTextsGiveTheStatus) {
  struct Case {
    const char* reply;
    int32_t preparation;
    int32_t upload;
  };
  // OK is matched in capitals only but anywhere in the text, and it wins over a refusal. The
  // refusals match in either case, and "invalid" counts for the upload alone.
  const Case cases[] = {
      {"OK", 0, 0},
      {"BOOKED", 0, 0},
      {"ok", 200, 200},
      {"Authentication Error", 201, 201},
      {"AUTHENTICATION ERROR and invalid", 201, 201},
      {"Invalid image", 200, 202},
      {"", 200, 200},
      {"OK but invalid", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(velmora::BeforeUpgradeStatus(c.reply), c.preparation);
    EXPECT_EQ(velmora::FirmwareUploadStatus(c.reply), c.upload);
  }
}

}  // namespace
