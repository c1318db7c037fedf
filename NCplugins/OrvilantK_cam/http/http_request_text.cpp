/*
 * Assembles a GET request as one string, line by line, from a URL that is already split. Basic
 * credentials are encoded here, while the answer to a Digest challenge comes from
 * BuildDigestAuthorizationAt and is checked before it is joined on. The text is moved to the
 * caller only at the end, so a refused request leaves *out as it was.
 */
#include "http/http_request_text.h"

#include "http/crypto_codec.h"
#include "http/digest_auth.h"
#include "http/url_template.h"

namespace nc::http {

bool BuildRequestText(const HttpUrl& url, const std::string& user, const std::string& password,
                      HttpConnMode mode, const char* digestChallenge, uint32_t nowSeconds,
                      std::string* out) {
  std::string text = "GET " + url.path;
  if (digestChallenge == nullptr) {
    text += " HTTP/1.0\r\n";
    // User and password are chosen separately: with "bob@cam" in the URL the name is bob, but the
    // password is still the caller's.
    const std::string& basicUser = url.hasUser ? url.user : user;
    const std::string& basicPassword = url.hasPassword ? url.password : password;
    if (!basicUser.empty()) {
      text += "Authorization: Basic " + Base64Encode(basicUser + ":" + basicPassword) + "\r\n";
    }
  } else {
    std::string digest;
    BuildDigestAuthorizationAt(digest, user.c_str(), password.c_str(), "GET", url.path.c_str(),
                               digestChallenge, nowSeconds);
    // Everything between the request line and the line's own closing CRLF
    // must stay on one line.
    const size_t lineStart = digest.find("Authorization: Digest");
    if (HasControlCharacter(digest.substr(lineStart, digest.size() - 2 - lineStart))) return false;
    // The digest text also has to finish the request line, since this branch has added nothing
    // behind the path.
    text += digest;
  }
  text += "Accept-Language: en\r\n";
  text += "Accept-Encoding: gzip, deflate\r\n";
  text += "Cache-Control: no-cache\r\n";
  text += "Proxy-Connection: Keep-Alive\r\n";
  if (mode == HTTP_KEEPALIVE) text += "Connection: Keep-Alive\r\n";
  text += "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt; DTS Agent;)\r\n";
  text += "Host: " + url.host + "\r\n";
  text += "Content-Type: application/x-www-form-urlencoded\r\n";
  text +=
      "Accept: image/gif, image/x-bitmap, image/jpeg, image/pjpeg, application/vnd.ms-powerpoint, "
      "application/vnd.ms-excel, application/msword, application/x-comet, */*\r\n";
  text += "\r\n";
  *out = std::move(text);
  return true;
}

}  // namespace nc::http
