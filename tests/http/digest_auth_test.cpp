// Digest authorization: challenge parameters, response digests, client
// nonces and the exact Authorization line.
#include "http/crypto_codec.h"
#include "http/digest_auth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nc::http::Md5Hex;

TEST(CalcDigestResponse, Rfc2617Example) {
  std::string response = "stale";
  CalcDigestResponse(response, "Mufasa", "Circle Of Life", "GET", "/dir/index.html",
                     "testrealm@host.com", "auth", "dcd98b7102dd2f0e8b11d0f600bfb0c093", "", "0a4f113b");
  EXPECT_EQ(response, "6629fae49393a05397450978507c4ef1");
}

TEST(CalcDigestResponse, QopAndAlgorithmForms) {
  const std::string ha1 = Md5Hex("u:r:p");
  const std::string ha2 = Md5Hex("GET:/a");
  struct Case {
    const char* name;
    std::string qop, algorithm, expected;
  } cases[] = {
      {"no qop", "", "", Md5Hex(ha1 + ":n:" + ha2)},
      {"auth with MD5", "auth", "MD5", Md5Hex(ha1 + ":n:00000001:c:auth:" + ha2)},
      {"auth-int over an empty body", "auth-int", "",
       Md5Hex(ha1 + ":n:00000001:c:auth-int:" + Md5Hex("GET:/a:" + Md5Hex("")))},
      {"a list is neither", "auth,auth-int", "", Md5Hex("")},
      {"MD5-sess leaves A1 empty", "auth", "MD5-sess", Md5Hex(Md5Hex("") + ":n:00000001:c:auth:" + ha2)},
      {"case matters", "Auth", "", Md5Hex("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string response;
    CalcDigestResponse(response, "u", "p", "GET", "/a", "r", c.qop, "n", c.algorithm, "c");
    EXPECT_EQ(response, c.expected);
  }
}

TEST(ParseDigestChallenge, TakesFirstOccurrencesQuotedOrToComma) {
  struct Case {
    const char* name;
    const char* challenge;
    std::string realm, qop, nonce, algorithm, opaque, stale;
  } cases[] = {
      {"full quoted",
       "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", qop=\"auth\", "
       "nonce=\"abc\", opaque=\"op\", algorithm=\"MD5\", stale=\"FALSE\"\r\n\r\n",
       "cam", "auth", "abc", "MD5", "op", "FALSE"},
      {"unquoted runs to the next comma across lines",
       "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", algorithm=MD5\r\nX: a, b",
       "r", "", "n", "MD5\r\nX: a", "", ""},
      {"unquoted at the end without a comma stays empty",
       "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", algorithm=MD5\r\n\r\n", "r", "", "n", "", "", ""},
      {"unclosed quote stays empty", "realm=\"r", "", "", "", "", "", ""},
      {"first occurrence, body included", "X-Realm: realm=\"first\"\r\nrealm=\"second\"", "first", "", "", "", "", ""},
      {"qop list", "Digest realm=\"r\", qop=\"auth,auth-int\", nonce=\"n\"", "r", "auth,auth-int", "n", "", "", ""},
      {"unquoted qop", "Digest qop=auth, nonce=\"n\"", "", "auth", "n", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string realm, qop, nonce, algorithm, opaque, stale;
    ParseDigestChallenge(realm, qop, nonce, algorithm, opaque, stale, c.challenge);
    EXPECT_EQ(realm, c.realm);
    EXPECT_EQ(qop, c.qop);
    EXPECT_EQ(nonce, c.nonce);
    EXPECT_EQ(algorithm, c.algorithm);
    EXPECT_EQ(opaque, c.opaque);
    EXPECT_EQ(stale, c.stale);
  }
}

TEST(ParseDigestChallenge, LeavesArgumentsAloneWhenNotFound) {
  std::string realm = "keep", qop = "keep", nonce = "keep", algorithm = "keep", opaque = "keep", stale = "keep";
  ParseDigestChallenge(realm, qop, nonce, algorithm, opaque, stale, nullptr);
  ParseDigestChallenge(realm, qop, nonce, algorithm, opaque, stale, "HTTP/1.1 401\r\n\r\n");
  for (const auto* v : {&realm, &qop, &nonce, &algorithm, &opaque, &stale}) EXPECT_EQ(*v, "keep");
}

TEST(DigestCnonce, Base64OfAnMd5AndStableWithinASecond) {
  std::string a, b, other;
  nc::http::MakeDigestCnonceAt(a, "nonce1", 1700000000u);
  nc::http::MakeDigestCnonceAt(b, "nonce1", 1700000000u);
  nc::http::MakeDigestCnonceAt(other, "nonce1", 1700000001u);
  EXPECT_EQ(a.size(), 44u);
  EXPECT_EQ(a.back(), '=');
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
  std::string now;
  MakeDigestCnonce(now, "nonce1");
  EXPECT_EQ(now.size(), 44u);
}

TEST(ChooseDigestQop, PicksAuthFromAList) {
  EXPECT_EQ(nc::http::ChooseDigestQop("auth,auth-int"), "auth");
  EXPECT_EQ(nc::http::ChooseDigestQop("auth-int, auth"), "auth");
  EXPECT_EQ(nc::http::ChooseDigestQop("auth-int,token"), "auth-int");
  EXPECT_EQ(nc::http::ChooseDigestQop("x,y"), "x,y");
  EXPECT_EQ(nc::http::ChooseDigestQop("auth"), "auth");
  EXPECT_EQ(nc::http::ChooseDigestQop(""), "");
}

TEST(BuildDigestAuthorization, ExactLineForEachChallengeForm) {
  const uint32_t t = 1700000000u;
  std::string cn;
  nc::http::MakeDigestCnonceAt(cn, "N1", t);
  const auto response = [&](const char* qop, const char* algorithm) {
    std::string r;
    CalcDigestResponse(r, "admin", "pw", "GET", "/cgi?a=1", "cam", qop, "N1", algorithm, cn);
    return r;
  };
  const std::string head = " HTTP/1.0\r\nAuthorization: Digest username=\"admin\", realm=\"cam\", "
                           "nonce=\"N1\", uri=\"/cgi?a=1\", cnonce=\"" + cn + "\"";
  struct Case {
    const char* name;
    std::string challenge, expected;
  } cases[] = {
      {"qop auth, opaque and MD5",
       "WWW-Authenticate: Digest realm=\"cam\", qop=\"auth\", nonce=\"N1\", opaque=\"OP\", algorithm=\"MD5\"",
       head + ",nc=00000001,qop=auth,response=\"" + response("auth", "MD5") +
           "\", opaque=\"OP\",algorithm=\"MD5\"\r\n"},
      {"no qop", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"N1\"",
       head + ",response=\"" + response("", "") + "\"\r\n"},
      {"qop list answers auth", "WWW-Authenticate: Digest realm=\"cam\", qop=\"auth,auth-int\", nonce=\"N1\"",
       head + ",nc=00000001,qop=auth,response=\"" + response("auth", "") + "\"\r\n"},
      {"MD5-sess carried as given", "Digest realm=\"cam\", nonce=\"N1\", algorithm=\"MD5-sess\"",
       head + ",response=\"" + Md5Hex(Md5Hex("") + ":N1:" + Md5Hex("GET:/cgi?a=1")) +
           "\",algorithm=\"MD5-sess\"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "GET /cgi?a=1";
    nc::http::BuildDigestAuthorizationAt(text, "admin", "pw", "GET", "/cgi?a=1", c.challenge.c_str(), t);
    EXPECT_EQ(text, "GET /cgi?a=1" + c.expected);
  }
}

}  // namespace
