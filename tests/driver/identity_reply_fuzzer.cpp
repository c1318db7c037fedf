// The identity and I/O-count parses over arbitrary camera replies; the
// sanitizers catch any read outside the reply, and the description must
// stay one JSON object whatever the camera sent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "camera_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t family = data[0] & 1;
  const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  velmora::CameraIdentity id;
  const NC_Result r = velmora::ApplyIdentityReply(reply, family, &id);
  if (r != NC_SUCCESSFUL && r != NC_COMMUNICATION_ERROR && r != NC_WRONG_CREDENTIALS) __builtin_trap();
  if (r == NC_SUCCESSFUL) {
    // Seven lines: no value can add one.
    size_t lines = 1;
    for (char c : id.info) lines += c == '\n';
    if (lines != 7 || id.info.front() != '{' || id.info.back() != '}') __builtin_trap();
  }
  int32_t inputs = 0, outputs = 0;
  velmora::ApplyInputCountReply(reply, &inputs);
  velmora::ApplyOutputCountReply(reply, &outputs);
  return 0;
}
