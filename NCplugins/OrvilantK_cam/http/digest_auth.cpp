/*
 * Answers a camera's Digest challenge by appending an authorization line to a request under
 * construction. The challenge text is split into parameters, one qop is chosen from those offered,
 * a client nonce is made from the time, and the response hash is computed over these values. The
 * same values are then written into the line, because the server repeats the calculation from what
 * it reads there. The functions keep no state between calls, and the variants that take the time
 * as an argument give repeatable results.
 */
#include "http/digest_auth.h"

#include "http/crypto_codec.h"

#include <ctime>
#include <vector>

namespace {

// Mixed into every client nonce.
constexpr const char* kCnonceSalt = "qrvmtlkezd";

// Leaves value unchanged when the key or the closing delimiter is missing. With key "qop=", the
// text qop="auth,auth-int", yields auth,auth-int, since a comma inside quotes does not end the
// value.
void FindParameter(const std::string& text, const char* key, std::string& value) {
  const std::string k(key);
  const size_t at = text.find(k);
  if (at == std::string::npos) return;
  size_t start = at + k.size();
  if (start < text.size() && text[start] == '"') {
    ++start;
    const size_t close = text.find('"', start);
    if (close == std::string::npos) return;
    value = text.substr(start, close - start);
  } else {
    const size_t comma = text.find(',', start);
    if (comma == std::string::npos) return;
    value = text.substr(start, comma - start);
  }
}

std::string Trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  // A text of blanks alone gives an empty string.
  if (b == std::string::npos) return std::string();
  const size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

void ParseDigestChallenge(std::string& realm, std::string& qop, std::string& nonce,
                          std::string& algorithm, std::string& opaque, std::string& stale,
                          const char* challenge) {
  if (challenge == nullptr) return;
  const std::string text(challenge);
  FindParameter(text, "realm=", realm);
  FindParameter(text, "qop=", qop);
  FindParameter(text, "nonce=", nonce);
  FindParameter(text, "algorithm=", algorithm);
  FindParameter(text, "opaque=", opaque);
  FindParameter(text, "stale=", stale);
}

void MakeDigestCnonce(std::string& cnonce, const std::string& nonce) {
  nc::http::MakeDigestCnonceAt(cnonce, nonce, static_cast<uint32_t>(std::time(nullptr)));
}

void CalcDigestResponse(std::string& response, const char* user, const char* password,
                        const char* method, const char* uri, const std::string& realm,
                        const std::string& qop, const std::string& nonce,
                        const std::string& algorithm, const std::string& cnonce) {
  using nc::http::Md5Hex;
  std::string a1;
  if (algorithm.empty() || algorithm == "MD5") {
    // The first hash covers user:realm:password, so the password enters the response only in
    // hashed form.
    a1 = std::string(user) + ":" + realm + ":" + password;
  }
  const std::string ha1 = Md5Hex(a1);
  std::string a2;
  if (qop.empty() || qop == "auth") {
    a2 = std::string(method) + ":" + uri;
  } else if (qop == "auth-int") {
    // For auth-int the body's hash is part of the text; the body is taken as empty here.
    a2 = std::string(method) + ":" + uri + ":" + Md5Hex(std::string());
  }
  const std::string ha2 = Md5Hex(a2);
  std::string text;
  if (qop == "auth" || qop == "auth-int") {
    // With a qop, the nonce count, client nonce and qop are hashed too; without one, the shorter
    // form below leaves them out.
    text = ha1 + ":" + nonce + ":" + nc::http::kDigestNonceCount + ":" + cnonce + ":" + qop + ":" + ha2;
  } else if (qop.empty()) {
    text = ha1 + ":" + nonce + ":" + ha2;
  }
  response = Md5Hex(text);
}

void BuildDigestAuthorization(std::string& request, const char* user, const char* password,
                              const char* method, const char* uri, const char* challenge) {
  nc::http::BuildDigestAuthorizationAt(request, user, password, method, uri, challenge,
                                       static_cast<uint32_t>(std::time(nullptr)));
}

namespace nc::http {

void MakeDigestCnonceAt(std::string& cnonce, const std::string& nonce, uint32_t unixSeconds) {
  const std::string text = std::to_string(unixSeconds) + ":" + nonce + ":" + kCnonceSalt;
  // The MD5 is encoded as its 32 hex digits, not its 16 raw bytes. Base64 contains no quote
  // character, so the result fits into a quoted parameter.
  cnonce = Base64Encode(Md5Hex(text));
}

std::string ChooseDigestQop(const std::string& offered) {
  if (offered.find(',') == std::string::npos) return offered;
  std::vector<std::string> options;
  size_t start = 0;
  for (;;) {
    const size_t comma = offered.find(',', start);
    // Without a further comma the length is npos, which takes the rest of the text. "auth-int,
    // auth" gives "auth-int" and "auth".
    options.push_back(Trimmed(offered.substr(start, comma == std::string::npos ? comma : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The outer loop runs over the preferences, so "auth" wins even when it is listed after
  // "auth-int".
  for (const char* wanted : {"auth", "auth-int"}) {
    for (const std::string& o : options) {
      if (o == wanted) return o;
    }
  }
  // A list with neither option goes back whole.
  return offered;
}

void BuildDigestAuthorizationAt(std::string& request, const char* user, const char* password,
                                const char* method, const char* uri, const char* challenge,
                                uint32_t unixSeconds) {
  std::string realm, offeredQop, nonce, algorithm, opaque, stale;
  ParseDigestChallenge(realm, offeredQop, nonce, algorithm, opaque, stale, challenge);
  const std::string qop = ChooseDigestQop(offeredQop);
  std::string cnonce;
  MakeDigestCnonceAt(cnonce, nonce, unixSeconds);
  std::string response;
  // The digest must use the chosen qop, not the offered list, because the chosen one is sent
  // below.
  CalcDigestResponse(response, user, password, method, uri, realm, qop, nonce, algorithm, cnonce);

  // Completes the request line, so the request must already end with the method and the URI.
  request += " HTTP/1.0";
  request += "\r\n";
  request += "Authorization: Digest";
  request += " username=\"" + std::string(user) + "\",";
  request += " realm=\"" + realm + "\",";
  request += " nonce=\"" + nonce + "\",";
  request += " uri=\"" + std::string(uri) + "\",";
  request += " cnonce=\"" + cnonce + "\"";
  if (!qop.empty()) {
    request += ",";
    request += "nc=";
    request += kDigestNonceCount;
    request += ",";
    request += "qop=" + qop + ",";
  } else {
    request += ",";
  }
  request += "response=\"" + response + "\"";
  // The server's opaque value is returned unchanged, and left out if none was given.
  if (!opaque.empty()) request += ", opaque=\"" + opaque + "\"";
  if (!algorithm.empty()) request += ",algorithm=\"" + algorithm + "\"";
  // Ends only this header line; the blank line that closes the headers is left to the caller.
  request += "\r\n";
}

}  // namespace nc::http
