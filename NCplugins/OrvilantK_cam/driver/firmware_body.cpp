/*
 * Wraps a firmware image into a multipart/form-data body and turns the camera's reply text into a
 * status code. One boundary constant feeds the head, the tail and the Content-Type header, so the
 * delimiters match the announced one. The body size is computed from the real lengths of head and
 * tail, and both reply functions share one matcher.
 */
#include "firmware_body.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <limits>

namespace velmora {

namespace {

// The header's boundary; the body's delimiter lines put two more hyphens in
// front of it.
constexpr const char* kBoundary = "------------------------5c7023f32c31289b";

bool Contains(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

// 0 for "OK" as received; otherwise the refusal found in any letter case.
int32_t ReplyStatus(const std::string& reply, bool invalidCounts) {
  // The exact-case "OK" is tested first and wins over error words elsewhere in the reply; a
  // lower-case "ok" is no success.
  if (Contains(reply, "OK")) return 0;
  const std::string lower = boost::algorithm::to_lower_copy(reply);
  if (Contains(lower, "authentication error")) return 201;
  if (invalidCounts && Contains(lower, "invalid")) return 202;
  return 200;
}

}  // namespace

const std::string kFirmwareHead = std::string("--") + kBoundary +
                                  "\r\n"
                                  "Content-Disposition: form-data; name=\"uImage_userland_all\"; "
                                  "filename=\"uImage_userland_all\"\r\n"
                                  "Content-Type: application/octet-stream\r\n"
                                  "\r\n";
const std::string kFirmwareTail = std::string("\r\n--") + kBoundary + "--\r\n";

const std::vector<std::string>& FirmwareUploadHeaders() {
  static const std::vector<std::string> headers = {
      "Accept: text/html, application/xhtml+xml, */*",
      std::string("Content-Type: multipart/form-data; boundary=") + kBoundary,
      "Expect:",
  };
  return headers;
}

bool FirmwareBodySize(uint32_t imageSize, uint32_t* bodySize) {
  // Widened to 64 bits so that the sum cannot wrap before the check. Head and tail add 178 + 48 =
  // 226 bytes, so the largest image that fits has 4294967069 bytes; for a larger one *bodySize
  // stays untouched.
  const uint64_t size = uint64_t{imageSize} + kFirmwareHead.size() + kFirmwareTail.size();
  if (size > std::numeric_limits<uint32_t>::max()) return false;
  *bodySize = static_cast<uint32_t>(size);
  return true;
}

int32_t BeforeUpgradeStatus(const std::string& reply) { return ReplyStatus(reply, false); }

int32_t FirmwareUploadStatus(const std::string& reply) { return ReplyStatus(reply, true); }

}  // namespace velmora
