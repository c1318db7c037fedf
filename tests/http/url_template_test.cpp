// Filling URL templates and searching replies that hold 0 bytes.
#include "http/url_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ReplaceCase {
  const char* name;
  std::string templ, placeholder, value, expected;
};

TEST(ReplaceAll, FillsPlaceholdersLeftToRight) {
  const std::vector<ReplaceCase> cases = {
      {"absent placeholder copies", "http://<IP>/cgi", "<PORT>", ":80", "http://<IP>/cgi"},
      {"ip", "http://<IP><PORT>/a.cgi", "<IP>", "192.0.2.7", "http://192.0.2.7<PORT>/a.cgi"},
      {"empty value removes", "http://1.2.3.4<PORT>/", "<PORT>", "", "http://1.2.3.4/"},
      {"twice", "/p?a=<INDEX>&b=<INDEX>", "<INDEX>", "3", "/p?a=3&b=3"},
      {"longer value", "<X>-<X>", "<X>", "0123456789abcdef", "0123456789abcdef-0123456789abcdef"},
      // The second step finds the placeholder inside the first value and
      // writes there, followed by the text behind the second occurrence.
      {"value holding the placeholder", "a<X>b<X>c", "<X>", "[<X>]", "a[[<X>]c"},
      {"empty placeholder copies", "abc", "", "zz", "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled beforehand to show that the result replaces the old contents and is not appended to
    // them.
    std::string out = "previous contents";
    EXPECT_TRUE(ReplaceAll(c.templ, c.placeholder, c.value, out));
    EXPECT_EQ(out, c.expected);
    // Template and output may be the same string, which is how several placeholders of one URL are
    // filled in turn.
    std::string inPlace = c.templ;
    EXPECT_TRUE(ReplaceAll(inPlace, c.placeholder, c.value, inPlace));
    EXPECT_EQ(inPlace, c.expected);
  }
}

TEST(ReplaceAll, RefusesControlCharactersInTheValue) {
  // A line break in a value could end the request line and add a header of its own. The last value
  // needs its explicit length 3, as the constructor would otherwise stop at the 0 byte.
  for (const std::string& bad : {std::string("1\r\nHost: x"), std::string("a\nb"), std::string("a\tb"),
                                std::string("a\x7f"), std::string("a\0b", 3)}) {
    std::string url = "http://<IP>/x";
    EXPECT_FALSE(ReplaceAll(url, "<IP>", bad, url));
    // A refused value leaves the string as it was, even when it is filled in place.
    EXPECT_EQ(url, "http://<IP>/x");
  }
  std::string url = "http://<IP>/<STATUS>";
  // The value is a single backslash: unusual in a URL but no control character, so it passes
  // unchanged.
  EXPECT_TRUE(ReplaceAll(url, "<STATUS>", "\\", url));
  EXPECT_EQ(url, "http://<IP>/\\");
}

TEST(FindInBuffer, FindsBytesBehindZeroBytes) {
  // "HTTP" starts at offset 5, behind two 0 bytes; a search with strstr would stop at offset 1.
  // The list adds no terminator, so n is 10.
  const char data[] = {'a', '\0', 'b', 'c', '\0', 'H', 'T', 'T', 'P', '\0'};
  const int n = sizeof data;
  EXPECT_EQ(FindInBuffer(data, n, "HTTP"), data + 5);
  EXPECT_EQ(FindInBuffer(data, n, "bc"), data + 2);
  EXPECT_EQ(FindInBuffer(data, n, "a"), data);
  // Eight bytes end at offset 7, but the "P" lies at offset 8; with nine bytes the match just
  // fits.
  EXPECT_EQ(FindInBuffer(data, 8, "HTTP"), nullptr);  // only "HTT" within the length
  EXPECT_EQ(FindInBuffer(data, 9, "HTTP"), data + 5);
  EXPECT_EQ(FindInBuffer(data, n, "HTTPS"), nullptr);
  EXPECT_EQ(FindInBuffer("ab", 2, "abc"), nullptr);
  // An empty search text finds nothing, unlike strstr, which would return the start of the data.
  EXPECT_EQ(FindInBuffer(data, n, ""), nullptr);
  EXPECT_EQ(FindInBuffer(data, n, nullptr), nullptr);
  EXPECT_EQ(FindInBuffer(nullptr, 5, "a"), nullptr);
  EXPECT_EQ(FindInBuffer(data, 0, "a"), nullptr);
  EXPECT_EQ(FindInBuffer(data, -1, "a"), nullptr);
}

}  // namespace
