#include "curl_camera_request.h"

#include "curl_common.h"
#include "http/request_interrupt.h"

CurlEasy NewCameraRequest(const std::string& url, const char* user, const char* password) {
  if (!EnsureCurlGlobalInit()) return nullptr;
  CurlEasy handle(curl_easy_init());
  if (!handle) return nullptr;
  CURL* h = handle.get();
  const bool set = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                   curl_easy_setopt(h, CURLOPT_USERNAME, user) == CURLE_OK &&
                   curl_easy_setopt(h, CURLOPT_PASSWORD, password) == CURLE_OK &&
                   curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
                   curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
                   curl_easy_setopt(h, CURLOPT_PROXY, "") == CURLE_OK &&
                   curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                   curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kCameraConnectTimeoutMs) ==
                       CURLE_OK &&
                   JoinRequestInterrupt(h);
  if (!set) return nullptr;
  return handle;
}

namespace {

// Also asks for the request interrupt, because installing this function replaces the one
// JoinRequestInterrupt set. A non-zero result makes libcurl abort.
int StopIfSet(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(stop)->load() || nc::http::RequestInterrupted() ? 1
                                                                                               : 0;
}

}  // namespace

// The handle keeps the bare pointer, so *stop must outlive the transfer.
bool StopWhenSet(CURL* handle, const std::atomic<bool>* stop) {
  return curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, StopIfSet) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop)) ==
             CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
}

// Reporting the full size counts the data as consumed; a smaller number would end the transfer
// with a write error.
size_t CurlDiscard(char*, size_t size, size_t count, void*) { return size * count; }
