// The exact bytes of a GET request as the cameras expect them.
#pragma once

#include "http/http_conn_mode.h"
#include "http/http_url.h"

#include <cstdint>
#include <string>

namespace nc::http {

// Builds the request for the URL.  Without a challenge it carries Basic
// authorization of the URL's credentials (or, where the URL has none, the
// caller's) when the user is not empty; with the text of a Digest challenge
// it answers that challenge with the caller's user and password, the client
// nonce made for nowSeconds.  False when the Digest line would carry a
// control character (a challenge or user that would split the request).
bool BuildRequestText(const HttpUrl& url, const std::string& user, const std::string& password,
                      HttpConnMode mode, const char* digestChallenge, uint32_t nowSeconds,
                      std::string* out);

}  // namespace nc::http
