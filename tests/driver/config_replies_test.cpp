// The configuration CGIs' replies read as data: where a backup's body lies
// (or why the reply is none) and which text of a hash reply is the hash.
#include <gtest/gtest.h>

#include <string>

#include "config_replies.h"

namespace {

// The largest size_t, which no offset within a reply can reach, marks a row whose reply must be
// refused; its length is then not compared.
constexpr size_t kNone = static_cast<size_t>(-1);

struct BodyCase {
  const char* name;
  std::string reply;
  // Matters when there is no length: the close then marks the body's end, while an open connection
  // leaves it unknown. It cannot make up for a length beyond the bytes received.
  bool endedByClose;
  size_t offset;  // kNone: no backup
  size_t length;
};

}  // namespace

TEST(ConfigReplies, WhereTheBackupBodyLies) {
  const std::string ok = "HTTP/1.0 200 OK\r\n";
  const BodyCase cases[] = {
      {"Content-Length", ok + "Content-Length: 4\r\n\r\nabcd", false, 38, 4},
      {"lower-case name, blanks around the value", ok + "content-length:  4 \r\n\r\nabcd", false,
       40, 4},
      {"LF-only lines", "HTTP/1.1 200 OK\nContent-Length: 2\n\nab", false, 35, 2},
      {"bytes behind the length are left out", ok + "Content-Length: 2\r\n\r\nabcd", false, 38,
       2},
      {"a zero length", ok + "Content-Length: 0\r\n\r\n", false, 38, 0},
      {"no length, closed: to the end", ok + "Server: cam\r\n\r\nab\r\n\r\ncd", true, 32, 8},
      {"no length, not closed", ok + "\r\nabcd", false, kNone, 0},
      {"no length and nothing behind the header", ok + "\r\n", true, 19, 0},
      {"length beyond the bytes", ok + "Content-Length: 5\r\n\r\nabcd", true, kNone, 0},
      {"length too big to count", ok + "Content-Length: 99999999999999999999999\r\n\r\nx", true,
       kNone, 0},
      {"negative length", ok + "Content-Length: -1\r\n\r\n", true, kNone, 0},
      {"empty length", ok + "Content-Length:\r\n\r\n", true, kNone, 0},
      {"two equal lengths", ok + "Content-Length: 1\r\ncontent-length: 1\r\n\r\nx", false, 57, 1},
      {"a field merely ending in length", ok + "X-Length: 1\r\n\r\nxyz", true, 32, 3},
      {"the header never ends", ok + "Content-Length: 1\r\n", true, kNone, 0},
      {"status 404", "HTTP/1.0 404 Not Found\r\nContent-Length: 6\r\n\r\n200 OK", false, kNone, 0},
      {"status 2000", "HTTP/1.0 2000 OK\r\n\r\n", true, kNone, 0},
      {"status 200 without a reason", "HTTP/1.0 200\r\n\r\nx", true, 16, 1},
      {"no status line", "200 OK\r\n\r\nx", true, kNone, 0},
      {"nothing", "", true, kNone, 0},
      {"NULs in the body count", ok + std::string("Content-Length: 3\r\n\r\n\0\0\0", 24), false, 38,
       3},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Values no row expects, so a refused reply that still writes to the result is noticed.
    velmora::BackupBody body{123, 456};
    const bool found = velmora::FindBackupBody(c.reply, c.endedByClose, &body);
    ASSERT_EQ(found, c.offset != kNone);
    if (found) {
      EXPECT_EQ(body.offset, c.offset);
      EXPECT_EQ(body.length, c.length);
      EXPECT_LE(body.offset + body.length, c.reply.size());
    } else {
      EXPECT_EQ(body.offset, 123u);
      EXPECT_EQ(body.length, 456u);
    }
  }
}

TEST(ConfigReplies, WhichTextIsTheHash) {
  const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
  struct {
    const char* name;
    std::string reply;
    // Where the body starts. 0 or a value past the text makes the search begin at the reply's
    // first byte.
    size_t headerLength;
    // Needs a 200 in the text, though not a status line as the backup reader does, and a line feed
    // before any NUL. It can be true with an empty hash, so true alone does not mean there is a
    // hash to send.
    bool found;
    std::string hash;
  } cases[] = {
      {"first line of the body", head + "abc\ndef\n", head.size(), true, "abc"},
      {"its CR LF ending", head + "abc\r\n", head.size(), true, "abc"},
      {"no header end seen: the whole reply", "abc200\n", 0, true, "abc200"},
      {"a header length past the text: the whole reply", "200\n", 99, true, "200"},
      {"read up to the first NUL", head + std::string("ab\0c\n", 5), head.size(), false, ""},
      {"no line feed", head + "abc", head.size(), false, ""},
      {"no 200", "HTTP/1.0 500 Error\r\n\r\nabc\n", 22, false, ""},
      {"a lone CR line", head + "\r\n", head.size(), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must survive a refusal, which this text tells apart from an empty hash that was found.
    std::string hash = "before";
    EXPECT_EQ(velmora::ConfigHashFromReply(c.reply, c.headerLength, &hash), c.found);
    EXPECT_EQ(hash, c.found ? c.hash : "before");
  }
}
