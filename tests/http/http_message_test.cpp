// The message model: URL parts, the request's exact bytes, and what a reply's
// bytes say, without any socket.
#include "http/digest_auth.h"
#include "http/http_reply.h"
#include "http/http_request_text.h"
#include "http/http_url.h"
#include "request_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace nc::http;
using httptest::RequestTail;

TEST(ParseHttpUrl, SplitsAcceptedForms) {
  struct Case {
    const char* url;
    std::string host;
    uint16_t port;
    std::string path;
    bool hasUser;
    std::string user;
    bool hasPassword;
    std::string password;
  } cases[] = {
      {"http://10.0.0.5/axis-cgi/a.cgi?x=1", "10.0.0.5", 80, "/axis-cgi/a.cgi?x=1", false, "", false, ""},
      {"HTTP://cam.local:8080/p", "cam.local", 8080, "/p", false, "", false, ""},
      {"http://bob:pw@10.0.0.5:8080/cgi?q=1", "10.0.0.5", 8080, "/cgi?q=1", true, "bob", true, "pw"},
      {"http://bob@10.0.0.5/cgi", "10.0.0.5", 80, "/cgi", true, "bob", false, ""},
      {"http://10.0.0.5", "10.0.0.5", 80, "", false, "", false, ""},
      {"http://10.0.0.5:81", "10.0.0.5", 81, "", false, "", false, ""},
      {"http://10.0.0.5:65535/", "10.0.0.5", 65535, "/", false, "", false, ""},
      {"http://10.0.0.5:80x/", "10.0.0.5", 80, "/", false, "", false, ""},
      // An "@" in the path is part of the path: the request stays on the host.
      {"http://10.0.0.5/cgi?mail=a@evil.example:81/", "10.0.0.5", 80, "/cgi?mail=a@evil.example:81/", false, "", false, ""},
      {"http://u:p@10.0.0.5/a@b", "10.0.0.5", 80, "/a@b", true, "u", true, "p"},
      {"http://u:p:q@10.0.0.5/", "10.0.0.5", 80, "/", true, "u", true, "p:q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HttpUrl u;
    ASSERT_TRUE(ParseHttpUrl(c.url, &u));
    EXPECT_EQ(u.host, c.host);
    EXPECT_EQ(u.port, c.port);
    EXPECT_EQ(u.path, c.path);
    EXPECT_EQ(u.hasUser, c.hasUser);
    EXPECT_EQ(u.user, c.user);
    EXPECT_EQ(u.hasPassword, c.hasPassword);
    EXPECT_EQ(u.password, c.password);
  }
}

TEST(ParseHttpUrl, RefusesBadForms) {
  for (const char* url : {
           "10.0.0.5/x",                     // no scheme
           "https://10.0.0.5/",               // other scheme
           "ftp://10.0.0.5/",
           "http:///x",                       // empty host
           "http://:80/x",
           "http://10.0.0.5:0/",              // port 0
           "http://10.0.0.5:abc/",            // port of letters
           "http://10.0.0.5:/",               // port without digits
           "http://10.0.0.5:65536/",          // above 65535, not wrapped
           "http://10.0.0.5:4294967376/",     // would wrap to 80
           "http://u@10.0.0.5:8080/",         // ":" behind the "@" of the credentials
           "http://10.0.0.5/a\r\nX: y",       // control characters
           "http://10.0.0.5/a\nb",
           "http://10.0.0.5/a\tb",
           "http://10.0.0.5/a\x7f",
       }) {
    SCOPED_TRACE(url);
    HttpUrl u;
    EXPECT_FALSE(ParseHttpUrl(url, &u));
  }
}

TEST(BuildRequestText, ExactBasicAndKeepAliveBytes) {
  struct Case {
    const char* name;
    const char* url;
    std::string user, password;
    HttpConnMode mode;
    std::string expected;
  } cases[] = {
      {"basic", "http://10.0.0.5/cgi-bin/ptz.cgi?move=left", "admin", "1234", HTTP_CLOSE,
       "GET /cgi-bin/ptz.cgi?move=left HTTP/1.0\r\nAuthorization: Basic YWRtaW46MTIzNA==\r\n" +
           RequestTail("10.0.0.5", false)},
      {"no user, no Authorization", "http://10.0.0.5/a", "", "pw", HTTP_STREAM,
       "GET /a HTTP/1.0\r\n" + RequestTail("10.0.0.5", false)},
      {"keep-alive", "http://10.0.0.5:8080/a", "admin", "", HTTP_KEEPALIVE,
       "GET /a HTTP/1.0\r\nAuthorization: Basic YWRtaW46\r\n" + RequestTail("10.0.0.5", true)},
      {"URL credentials replace the caller's", "http://bob:pw@10.0.0.5:8080/cgi?q=1", "admin", "1234", HTTP_CLOSE,
       "GET /cgi?q=1 HTTP/1.0\r\nAuthorization: Basic Ym9iOnB3\r\n" + RequestTail("10.0.0.5", false)},
      {"URL user keeps the caller's password", "http://bob@10.0.0.5/cgi", "admin", "1234", HTTP_CLOSE,
       "GET /cgi HTTP/1.0\r\nAuthorization: Basic Ym9iOjEyMzQ=\r\n" + RequestTail("10.0.0.5", false)},
      {"no path", "http://10.0.0.5:81", "", "", HTTP_CLOSE, "GET  HTTP/1.0\r\n" + RequestTail("10.0.0.5", false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpUrl u;
    ASSERT_TRUE(ParseHttpUrl(c.url, &u));
    std::string text;
    ASSERT_TRUE(BuildRequestText(u, c.user, c.password, c.mode, nullptr, 0, &text));
    EXPECT_EQ(text, c.expected);
  }
}

TEST(BuildRequestText, EncodesLongCredentialsWhole) {
  HttpUrl u;
  ASSERT_TRUE(ParseHttpUrl("http://10.0.0.5/", &u));
  // 60 + 1 + 59 = 120 characters: 160 Base64 characters, no padding.
  const std::string user(60, 'u'), password(59, 'p');
  std::string text;
  ASSERT_TRUE(BuildRequestText(u, user, password, HTTP_CLOSE, nullptr, 0, &text));
  std::string expected = "GET / HTTP/1.0\r\nAuthorization: Basic ";
  for (int i = 0; i < 20; ++i) expected += "dXV1";          // "uuu" x 20
  expected += "OnBw";                                        // ":pp"
  for (int i = 0; i < 19; ++i) expected += "cHBw";          // "ppp" x 19
  expected += "\r\n" + RequestTail("10.0.0.5", false);
  EXPECT_EQ(text, expected);
}

TEST(BuildRequestText, DigestFormCarriesOneHostLine) {
  HttpUrl u;
  ASSERT_TRUE(ParseHttpUrl("http://bob:urlpw@10.0.0.5:8080/cgi?q=1", &u));
  const char* challenge = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"N\"\r\n\r\n";
  std::string text;
  ASSERT_TRUE(BuildRequestText(u, "admin", "pw", HTTP_KEEPALIVE, challenge, 1700000000u, &text));
  std::string digest = "GET /cgi?q=1";
  nc::http::BuildDigestAuthorizationAt(digest, "admin", "pw", "GET", "/cgi?q=1", challenge, 1700000000u);
  EXPECT_EQ(text, digest + RequestTail("10.0.0.5", true));
  EXPECT_EQ(text.rfind("GET /cgi?q=1 HTTP/1.0\r\nAuthorization: Digest username=\"admin\"", 0), 0u) << text;
  EXPECT_EQ(text.find("HOST"), std::string::npos);
  EXPECT_EQ(text.find("Basic"), std::string::npos);
}

TEST(BuildRequestText, RefusesADigestLineThatWouldSplit) {
  HttpUrl u;
  ASSERT_TRUE(ParseHttpUrl("http://10.0.0.5/a", &u));
  std::string text;
  // The unquoted algorithm value runs across the line end to the next comma.
  EXPECT_FALSE(BuildRequestText(u, "admin", "pw", HTTP_CLOSE,
                                "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", algorithm=MD5\r\nX: a, b",
                                0, &text));
  EXPECT_FALSE(BuildRequestText(u, "ad\r\nmin", "pw", HTTP_CLOSE,
                                "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"", 0, &text));
  EXPECT_TRUE(BuildRequestText(u, "admin", "pw", HTTP_CLOSE,
                               "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", algorithm=MD5, qop=\"auth\"\r\n",
                               0, &text));
}

// Feeds the reply in the given pieces and reports header length and total.
struct Progress {
  size_t headerLength;
  bool totalKnown;
  int64_t total;
};
Progress Feed(const std::string& reply, const std::vector<size_t>& cuts, bool findHeader = true) {
  ReplyProgress p(findHeader);
  for (size_t cut : cuts) p.Update(reply.data(), std::min(cut, reply.size()));
  p.Update(reply.data(), reply.size());
  return {p.headerLength(), p.totalKnown(), p.total()};
}

TEST(ReplyProgress, HeaderEndAndContentLength) {
  const std::string r38 = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello";
  ASSERT_EQ(r38.size(), 43u);
  struct Case {
    const char* name;
    std::string reply;
    std::vector<size_t> cuts;
    size_t headerLength;
    bool totalKnown;
    int64_t total;
  } cases[] = {
      {"one piece", r38, {}, 38, true, 43},
      {"split inside the blank line", r38, {35, 37}, 38, true, 43},
      {"Content-Length before the header end is counted from it", r38, {30}, 38, true, 43},
      {"LF-only header", "HTTP/1.0 200 OK\nContent-Length: 3\n\nabc", {}, 35, true, 38},
      {"CRLF end wins over an earlier LF LF", "a\n\nb\r\n\r\nc", {}, 8, false, 0},
      {"no header end", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n", {}, 0, false, 0},
      {"no Content-Length", "HTTP/1.0 200 OK\r\n\r\nbody", {}, 19, false, 0},
      {"16-digit value ignored", "HTTP/1.0 200 OK\r\nContent-Length: 1234567890123456\r\n\r\n", {}, 53, false, 0},
      {"14-digit value", "HTTP/1.0 200 OK\r\nContent-Length: 12345678901234\r\n\r\n", {}, 51, true, 12345678901234 + 51},
      {"Content-Length in the body only", "HTTP/1.0 200 OK\r\n\r\nContent-Length: 3\r\n", {}, 19, false, 0},
      {"other spelling is not it", "HTTP/1.0 200 OK\r\ncontent-length: 3\r\n\r\nabc", {}, 38, false, 0},
      {"zero bytes before the end", std::string("HTTP/1.0 200\0\0\r\nContent-Length: 2\r\n\r\nab", 39), {}, 37, true, 39},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Progress p = Feed(c.reply, c.cuts);
    EXPECT_EQ(p.headerLength, c.headerLength);
    EXPECT_EQ(p.totalKnown, c.totalKnown);
    if (c.totalKnown) {
      EXPECT_EQ(p.total, c.total);
    }
  }
  const Progress continuation = Feed("Content-Length: 3\r\n\r\nabc", {}, false);
  EXPECT_EQ(continuation.headerLength, 0u);
  EXPECT_FALSE(continuation.totalKnown);
}

TEST(FindDigestChallenge, NeedsA401StatusAndTheDigestHeader) {
  struct Case {
    const char* name;
    std::string reply;
    bool challenge;
    size_t status;
    bool closes;
  } cases[] = {
      {"1.1", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\"\r\n\r\n", true, 0, false},
      {"1.0 with close", "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\"\r\nConnection: close\r\n\r\n", true, 0, true},
      {"1.1 marks the status when both appear", "xHTTP/1.0 401 HTTP/1.1 401\r\nWWW-Authenticate: Digest\r\n", true, 14, false},
      {"Basic challenge", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n", false, 0, false},
      {"not 401", "HTTP/1.1 200 OK\r\nWWW-Authenticate: Digest realm=\"r\"\r\n\r\n", false, 0, false},
      {"behind zero bytes", std::string("\0\0HTTP/1.1 401 X\r\nWWW-Authenticate: Digest\r\n", 45), true, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t status = 999;
    EXPECT_EQ(FindDigestChallenge(c.reply.data(), c.reply.size(), &status), c.challenge);
    if (!c.challenge) continue;
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ChallengeClosesConnection(c.reply.data(), c.reply.size(), status), c.closes);
  }
}

}  // namespace
