// The camera's identity as the host sees it (vendor, model, firmware, serial,
// a JSON device description) and the image-rotation flag, taken from the
// camera's parameter list.
#pragma once

#include "NCCommon.h"
#include "frame/device_info_texts.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

constexpr const char kVendorName[] = "Orvilant";

// The device's information texts plus the rotation flag that the same read sets.
struct CameraIdentity : DeviceInfoTexts {
  bool imageRotated = false;
};

// Applies one parameter-list reply (read up to its first NUL) to the identity
// kept from earlier reads.  family: 0 KV7, 1 RX9.  Returns NC_SUCCESSFUL,
// NC_COMMUNICATION_ERROR (error page) or NC_WRONG_CREDENTIALS; on an error
// nothing changes.
NC_Result ApplyIdentityReply(std::string_view reply, uint8_t family, CameraIdentity* identity);

// The JSON device description; values are escaped as JSON strings and a
// carriage return at a value's end is dropped.
std::string BuildDeviceDescription(const std::string& mac, const std::string& modelId,
                                   const std::string& subModelId, const std::string& hostName);

// Numbers of physical inputs and relay outputs from the two count replies.
// A count that is not a plain decimal keeps the earlier value.
void ApplyInputCountReply(std::string_view reply, int32_t* inputCount);
void ApplyOutputCountReply(std::string_view reply, int32_t* outputCount);

}  // namespace velmora
