// Untrusted camera replies through everything that reads them: the read
// loop's header and length tracking (fed in pieces, checked against a whole
// search), the Digest challenge and the request it leads to, header search.
#include "http/digest_auth.h"
#include "http/http_reply.h"
#include "http/http_request_text.h"
#include "http/http_url.h"
#include "http/url_template.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // First byte: how the reply is cut into pieces.
  const unsigned step = data[0] % 64 + 1;
  const std::vector<char> reply(data + 1, data + size);  // exactly the bytes, no terminator
  const size_t n = reply.size();

  // The header ends where the first piece that holds an end puts it; the
  // incremental scan must agree with a whole search of that prefix.
  nc::http::ReplyProgress progress(true);
  size_t reference = 0;
  for (size_t got = 0; got < n;) {
    got = std::min(n, got + step);
    progress.Update(reply.data(), got);
    if (reference == 0) reference = nc::http::FindHeaderEnd(reply.data(), got);
    if (progress.headerLength() != reference || reference > got) std::abort();
    if (progress.totalKnown() && reference == 0) std::abort();
  }

  size_t status = 0;
  if (nc::http::FindDigestChallenge(reply.data(), n, &status)) {
    if (status >= n) std::abort();
    nc::http::ChallengeClosesConnection(reply.data(), n, status);
  }
  const int len = static_cast<int>(n);
  for (const char* key : {"\r\n\r\n", "Content-Length: ", "WWW-Authenticate: Digest", "\n"}) {
    const char* hit = FindInBuffer(reply.data(), len, key);
    if (hit != nullptr && (hit < reply.data() || hit + std::char_traits<char>::length(key) > reply.data() + n)) {
      std::abort();
    }
  }

  // The challenge text as the client keeps it: at most 767 bytes, 0-terminated.
  const std::string challenge(reply.data(), std::min<size_t>(n, 767));
  std::string realm, qop, nonce, algorithm, opaque, stale;
  ParseDigestChallenge(realm, qop, nonce, algorithm, opaque, stale, challenge.c_str());
  nc::http::HttpUrl url;
  if (!nc::http::ParseHttpUrl("http://10.0.0.1:8080/cgi?x=1", &url)) std::abort();
  std::string text;
  if (nc::http::BuildRequestText(url, "admin", "pw", HTTP_KEEPALIVE, challenge.c_str(), 1700000000u, &text)) {
    // A request that is sent has its end only at its end.
    if (text.find("\r\n\r\n") != text.size() - 4) std::abort();
  }

  // The same bytes as a URL and as a template value.
  const std::string asText(reply.data(), n);
  nc::http::HttpUrl parsed;
  if (nc::http::ParseHttpUrl(asText, &parsed)) {
    if (parsed.port == 0 || parsed.host.empty()) std::abort();
    if (nc::http::BuildRequestText(parsed, "u", "p", HTTP_CLOSE, nullptr, 0, &text) &&
        text.find("\r\n\r\n") != text.size() - 4) {
      std::abort();
    }
  }
  std::string filled;
  ReplaceAll("http://<IP><PORT>/cgi?i=<IP>", "<IP>", asText, filled);
  return 0;
}
