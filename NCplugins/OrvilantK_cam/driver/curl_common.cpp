/*
 * Holds the libcurl pieces shared by the driver's transfers: one-time setup, a capped reply
 * collector and the interrupt hook.
 */
#include "curl_common.h"

#include <mutex>

#include "http/request_interrupt.h"

namespace {

int AbortWhenInterrupted(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return nc::http::RequestInterrupted() ? 1 : 0;
}

}  // namespace

size_t CurlWriteToString(char* data, size_t size, size_t count, void* userdata) {
  auto* text = static_cast<std::string*>(userdata);
  if (text == nullptr || (size != 0 && count > static_cast<size_t>(-1) / size)) return 0;
  const size_t bytes = size * count;
  // Subtracting avoids overflow in a sum, provided the string does not start out longer than the
  // cap.
  if (bytes > kCurlReplyCap - text->size()) return 0;
  // An exception must not unwind through libcurl's C code; returning 0 fails the transfer instead.
  try {
    text->append(data, bytes);
  } catch (...) {
    return 0;
  }
  return bytes;
}

bool EnsureCurlGlobalInit() {
  // The first result is kept, so a failed initialisation is not tried again.
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

bool JoinRequestInterrupt(CURL* curl) {
  return curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AbortWhenInterrupted) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
}
