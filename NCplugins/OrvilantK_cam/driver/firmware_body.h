// The camera's firmware upload as bytes: the multipart head and tail around
// the image, the request header lines, the URLs of the three firmware
// requests, and what the camera's reply text means.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// The one file part of the upload's multipart body: head, image, tail.
extern const std::string kFirmwareHead;  // 178 bytes
extern const std::string kFirmwareTail;  // 48 bytes

// The upload's header lines, in the order they are sent.
const std::vector<std::string>& FirmwareUploadHeaders();

constexpr const char* kBeforeUpgradePath = "/cgi-bin/admin/beforeupgrade.cgi";
constexpr const char* kFirmwareUploadPath =
    "/cgi-bin/admin/firmwareupgrade.cgi?filename=uImage_userland_all.upg";
constexpr const char* kRestartPath = "/cgi-bin/admin/restart.cgi";

// Head, image of imageSize bytes and tail; false when that does not fit in
// 32 bits (the size the upload announces and counts down).
bool FirmwareBodySize(uint32_t imageSize, uint32_t* bodySize);

// The preparation reply: 0 when the camera is ready ("OK"), else 201 for an
// authentication error and 200 for anything else.
int32_t BeforeUpgradeStatus(const std::string& reply);
// The upload reply: 0 when the camera took the image ("OK"), else 201 for an
// authentication error, 202 for an invalid image and 200 for anything else.
int32_t FirmwareUploadStatus(const std::string& reply);

}  // namespace velmora
