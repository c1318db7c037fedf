// What every libcurl transfer of the driver shares: the process-wide
// initialisation, the write function that collects a reply body, and the
// camera's request interrupt.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

// Most a collected reply body may grow to: a camera's reply to a firmware or
// configuration request is a short text, and one that goes on and on must
// not grow the host's memory without end.
constexpr size_t kCurlReplyCap = 1u << 20;

// libcurl write function: appends size x count bytes from data to the
// std::string given as user data and returns size x count.  A piece that
// would take the string past kCurlReplyCap is refused (libcurl then ends
// the transfer with CURLE_WRITE_ERROR).
size_t CurlWriteToString(char* data, size_t size, size_t count, void* userdata);

// curl_global_init once per process, before the first easy handle; safe to
// call from any thread.  False when libcurl could not be initialised.
bool EnsureCurlGlobalInit();

// Lets the camera's request interrupt (http/request_interrupt.h) end this
// transfer: when the interrupt of the thread that runs curl_easy_perform is
// triggered, the transfer ends with CURLE_ABORTED_BY_CALLBACK within about
// a second (libcurl's progress calls).  Uses the handle's progress
// function; false when libcurl refused it.
bool JoinRequestInterrupt(CURL* curl);
