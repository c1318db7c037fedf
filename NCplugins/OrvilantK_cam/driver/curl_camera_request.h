// A libcurl easy handle aimed at the camera and nowhere else: its URL and
// credentials, plain HTTP only, no redirect followed (the credentials would
// go along), no proxy from the environment (http_proxy, all_proxy and the
// like would get the request and the credentials instead of the camera), no
// signals (several threads run transfers), and a bounded connect.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <string>

// The connect of every libcurl request to the camera.
constexpr long kCameraConnectTimeoutMs = 10000;

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

// A new handle with the options above; null when libcurl cannot make one or
// refuses an option.
CurlEasy NewCameraRequest(const std::string& url, const char* user, const char* password);

// The transfer ends (CURLE_ABORTED_BY_CALLBACK) within about a second once
// *stop is set; false when libcurl refuses the options.
bool StopWhenSet(CURL* handle, const std::atomic<bool>* stop);

// libcurl write function that drops a reply body the driver does not read.
size_t CurlDiscard(char* data, size_t size, size_t count, void* userdata);
