// The recording list, the window choice, the camera's date header and the
// download's URL and reply header, each as a table of replies and what
// they must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera_date.h"
#include "recording_download.h"
#include "recording_list.h"

namespace {

using velmora::WindowCover;

// Recording times count units of 100 nanoseconds, so one second is ten million of them; the
// expected values below are built by adding multiples of this to a known instant.
constexpr int64_t kSec = 10000000;
// 2021-03-01 10:00:00 and 10:10:00 UTC.
constexpr int64_t k1000 = 132590664000000000LL;
constexpr int64_t k1010 = 132590670000000000LL;

// One complete line of 48 bytes: name, two tabs, start, two tabs, end, line end. The cases cut it
// by length, so its layout matters: without the last byte it stops right behind the end date-time,
// and its first 20 bytes stop inside the start date-time.
const std::string kLine = "a.avi\t\t2021-03-01 10:00:00\t\t2021-03-01 10:10:00\n";

struct ListCase {
  const char* name;
  std::string reply;
  // Where in the reply the parse begins; a reply with an HTTP header passes the header's size so
  // that the header does not become part of the first name.
  size_t bodyOffset;
  std::vector<RecordingInfo> expected;
};

TEST(RecordingList, LinesGiveNamesAndCameraClockTimes) {
  const std::string header = "HTTP/1.0 200 OK\r\n\r\n";
  // Date fields are taken by position, so the characters between them may differ, and each is read
  // as a leading number. In "atoi fields" the start 1x:+5:-1 is hour 1, minute 5, second -1, which
  // is 01:04:59. Month 13 of 2021 carries to January 2022, 306 days after 1 March.
  const std::vector<ListCase> cases = {
      {"one line", kLine, 0, {{"a.avi", k1000, k1010}}},
      {"behind the header", header + kLine, header.size(), {{"a.avi", k1000, k1010}}},
      {"last line without line end",
       kLine.substr(0, kLine.size() - 1) + " ",
       0,
       {{"a.avi", k1000, k1010}}},
      // The end date-time and one more character must have arrived.
      {"reply ends with the end date-time", kLine.substr(0, kLine.size() - 1), 0, {}},
      {"cut inside the end date-time", kLine.substr(0, kLine.size() - 2), 0, {}},
      {"cut after a complete line", kLine + kLine.substr(0, 20), 0, {{"a.avi", k1000, k1010}}},
      {"other separators",
       "x.avi\t\t2021-03-01T10:00:00 ~2021/03/01 10:10:00 tail\n",
       0,
       {{"x.avi", k1000, k1010}}},
      // A line without ".avi\t\t" becomes the head of the next name.
      {"broken line", "garbage line\n" + kLine, 0, {{"garbage line\na.avi", k1000, k1010}}},
      {"atoi fields",
       "b.avi\t\t2021-03-01 1x:+5:-1\t\t2021-13-01 10:10:00\n",
       0,
       {{"b.avi", k1000 - 9 * 3600 * kSec + 5 * 60 * kSec - kSec, k1010 + 306 * 86400 * kSec}}},
      {"no recording", "nothing here\n", 0, {}},
      {"empty", "", 0, {}},
  };
  for (const ListCase& c : cases) {
    std::vector<RecordingInfo> got;
    velmora::ParseRecordingList(c.reply, c.bodyOffset, &got);
    // A wrong count ends the test here, since the loop below indexes both vectors up to the same
    // size.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].fileName, c.expected[i].fileName) << c.name;
      EXPECT_EQ(got[i].startTime, c.expected[i].startTime) << c.name;
      EXPECT_EQ(got[i].endTime, c.expected[i].endTime) << c.name;
    }
  }
}

TEST(RecordingList, NothingIsReadPastTheBytesReceived) {
  // The view ends inside the line although the storage behind it goes on.
  const std::string storage = kLine + kLine;
  std::vector<RecordingInfo> got;
  // The view holds 78 of the 96 stored bytes: the whole first line and 30 bytes of the second,
  // which reach two characters into its end date-time. A parser that ran on into the storage would
  // find a second recording, and the count of one would fail.
  velmora::ParseRecordingList(std::string_view(storage.data(), kLine.size() + 30), 0, &got);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].fileName, "a.avi");
}

struct WindowCase {
  const char* name;
  int64_t start, end, cameraNow;
  WindowCover cover;
  // Indices into the recording list, not the recordings themselves.
  std::vector<int32_t> selected;
};

// Both window bounds are inclusive, so touching a recording at a single instant selects it. A
// selection gives Covered when the window ends no later than the newest recording, otherwise
// PastNewest. With nothing selected, a window past the newest end gives PastNewest only while its
// end is at most ten minutes before the camera's clock: an end at minute 2 still counts at minute
// 12, but not one unit later.
TEST(RecordingWindow, OverlapsAndNewestEndDecide) {
  const std::vector<RecordingInfo> recs = {{"a.avi", k1000, k1010}};
  const int64_t min = 60 * kSec;
  const int64_t later = k1010 + 60 * min;  // an hour after the newest end
  const std::vector<WindowCase> cases = {
      {"window starts at the end", k1010, k1010 + 10 * min, later, WindowCover::PastNewest, {0}},
      {"window ends at the start", k1000 - 10 * min, k1000, later, WindowCover::Covered, {0}},
      {"inside", k1000 + min, k1000 + 2 * min, later, WindowCover::Covered, {0}},
      {"end equals the newest end", k1000, k1010, later, WindowCover::Covered, {0}},
      {"one unit past the newest end", k1000, k1010 + 1, later, WindowCover::PastNewest, {0}},
      {"old window after the newest end",
       k1010 + min,
       k1010 + 2 * min,
       later,
       WindowCover::Nothing,
       {}},
      {"old window before every recording",
       k1000 - 20 * min,
       k1000 - 10 * min,
       later,
       WindowCover::Nothing,
       {}},
      {"recent window after the newest end",
       k1010 + min,
       k1010 + 2 * min,
       k1010 + 12 * min,
       WindowCover::PastNewest,
       {}},
      // end + 10 minutes equal to now counts as recent.
      {"exactly ten minutes ago",
       k1010 + min,
       k1010 + 2 * min,
       k1010 + 12 * min,
       WindowCover::PastNewest,
       {}},
      {"a unit more than ten minutes ago",
       k1010 + min,
       k1010 + 2 * min,
       k1010 + 12 * min + 1,
       WindowCover::Nothing,
       {}},
  };
  for (const WindowCase& c : cases) {
    // The leftover 99 shows that the call replaces the vector's content; if it only appended,
    // every case would fail.
    std::vector<int32_t> selected = {99};
    EXPECT_EQ(velmora::SelectRecordingWindow(recs, c.start, c.end, c.cameraNow, &selected), c.cover)
        << c.name;
    EXPECT_EQ(selected, c.selected) << c.name;
  }
  std::vector<int32_t> selected;
  // With no recordings there is no newest end to compare with; this window ended an hour before
  // the camera's clock, and the answer is Nothing.
  EXPECT_EQ(velmora::SelectRecordingWindow({}, k1000, k1010, later, &selected),
            WindowCover::Nothing);
}

// The window ends one second after a.avi does but well before the end of b.avi, so Covered shows
// that the newest end is sought over the whole list. c.avi ends one second before the window
// starts and is left out.
TEST(RecordingWindow, EverySelectedRecordingInListOrder) {
  const std::vector<RecordingInfo> recs = {{"a.avi", k1000, k1010},
                                           {"b.avi", k1010, k1010 + 600 * kSec},
                                           {"c.avi", k1000 - 600 * kSec, k1000 - kSec}};
  std::vector<int32_t> selected;
  EXPECT_EQ(
      velmora::SelectRecordingWindow(recs, k1000, k1010 + kSec, k1010 + 3600 * kSec, &selected),
      WindowCover::Covered);
  EXPECT_EQ(selected, (std::vector<int32_t>{0, 1}));
}

// Equal starts compare false, as a strict ordering requires, and the end times (9 against 3) have
// no influence.
TEST(RecordingList, StartLessOrdersByStart) {
  EXPECT_TRUE(velmora::RecordingStartLess({"a", 1, 9}, {"b", 2, 3}));
  EXPECT_FALSE(velmora::RecordingStartLess({"a", 2, 9}, {"b", 2, 3}));
  EXPECT_FALSE(velmora::RecordingStartLess({"a", 3, 9}, {"b", 2, 3}));
}

struct DateCase {
  const char* name;
  std::string reply;
  // Zero stands for a reply that gives no camera time.
  int64_t expected;
};

// An unknown month name counts as month 13, so 15 Xyz 1994 becomes 15 January 1995, 61 days after
// 15 November. The text may stop right after the seconds, but not before them.
TEST(CameraDate, DateHeaderOfAnOkReplyIsTheCameraClock) {
  const std::string ok = "HTTP/1.0 200 OK\r\nServer: cam\r\nDate: ";
  const std::vector<DateCase> cases = {
      {"standard date", ok + "Tue, 15 Nov 1994 08:12:31 GMT\r\n\r\n", 124293607510000000LL},
      {"month outside the twelve", ok + "Tue, 15 Xyz 1994 08:12:31 GMT\r\n\r\n",
       124293607510000000LL + 61 * 86400 * kSec},
      {"no date header", "HTTP/1.0 200 OK\r\nServer: cam\r\n\r\n", 0},
      {"not 200 OK", "HTTP/1.0 404 Not Found\r\nDate: Tue, 15 Nov 1994 08:12:31 GMT\r\n\r\n", 0},
      {"date cut off", ok + "Tue, 15 Nov 1994 08:12", 0},
      {"the last field just fits", ok + "Tue, 15 Nov 1994 08:12:31", 124293607510000000LL},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(velmora::CameraTimeFromDateReply(c.reply), c.expected) << c.name;
  }
}

TEST(CameraDate, MonthNamesAndCalendarCarry) {
  const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(velmora::MonthFromName(months[i]), i + 1);
  // Names match by exact case, and whatever does not match gives 13 rather than an error.
  EXPECT_EQ(velmora::MonthFromName("jan"), 13);
  EXPECT_EQ(velmora::MonthFromName(""), 13);
  EXPECT_EQ(velmora::CalendarToFileTime(2021, 13, 1, 0, 0, 0),
            velmora::CalendarToFileTime(2022, 1, 1, 0, 0, 0));
  EXPECT_EQ(velmora::CalendarToFileTime(2021, 0, 1, 0, 0, 0),
            velmora::CalendarToFileTime(2020, 12, 1, 0, 0, 0));
  // 29 February 2021 carries to 1 March, hour 24 to 2 March, and second 60 to minute 1.
  EXPECT_EQ(velmora::CalendarToFileTime(2021, 2, 29, 24, 0, 60),
            velmora::CalendarToFileTime(2021, 3, 2, 0, 1, 0));
  EXPECT_EQ(velmora::CalendarToFileTime(2021, 3, 1, 10, 0, 0), k1000);
}

TEST(RecordingDownload, FileNameIsPercentEncodedIntoTheQuery) {
  const std::string base =
      "http://127.0.0.9/cgi-bin/admin/storagemanagement.cgi?action=download&filename=";
  // Letters, digits, slash, hyphen, underscore, dot and tilde stay as they are; other bytes become
  // a percent sign and two uppercase hex digits, one byte at a time. Encoded line ends cannot
  // break the request into further header lines. The name with a NUL gives its length of 10,
  // because the string would otherwise end at that NUL.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/mnt/sd/20210301/rec-1_a.b~c.avi", "/mnt/sd/20210301/rec-1_a.b~c.avi"},
      {"a b&c#d.avi", "a%20b%26c%23d.avi"},
      {"x\r\nHost: evil\ny.avi", "x%0D%0AHost%3A%20evil%0Ay.avi"},
      {std::string("n\0%?=+.avi", 10), "n%00%25%3F%3D%2B.avi"},
      {"\xC3\xA4.avi", "%C3%A4.avi"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(velmora::RecordingDownloadUrl("127.0.0.9", c.first), base + c.second) << c.second;
  }
}

TEST(RecordingDownload, ReplyHeaderEndAndLengthField) {
  struct Case {
    const char* text;
    int bodyOffset;
    int length;
  };
  // The body offset needs an empty line made of CR LF pairs: 17 + 22 + 2 bytes give 41, while bare
  // line feeds give 0. The length is found independently of it, by a lowercase "length: ", and at
  // most ten characters are read. 9999999999 is therefore read whole and limited to the largest
  // int, while the minus sign uses up one of the ten.
  const Case cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-length: 1234\r\n\r\nRIFF", 41, 1234},
      {"HTTP/1.0 200 OK\r\nContent-Length: 1234\r\n\r\n", 41, 0},
      {"HTTP/1.0 200 OK\nlength: 77\n\n", 0, 77},
      {"length: 123456789012345\r\n", 0, 1234567890},
      {"length: 9999999999\r\n", 0, 2147483647},
      {"length: -9999999999\r\n", 0, -999999999},  // ten characters at most
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    // Starting from -1 proves that the offset is written even when no header end is found.
    int offset = -1;
    EXPECT_EQ(velmora::ParseContentLength(c.text, &offset), c.length) << c.text;
    EXPECT_EQ(offset, c.bodyOffset) << c.text;
  }
  // The offset pointer is optional.
  EXPECT_EQ(velmora::ParseContentLength("length: 5\r\n", nullptr), 5);
}

TEST(RecordingDownload, AudioFormatTagsToHostCodecs) {
  // A tag without a host codec gives 0 instead of being passed through, and tags 100 and 133 share
  // one codec.
  const std::pair<uint32_t, int32_t> cases[] = {{1, 1},    {2, 2},      {6, 0x20},   {7, 0x10},
                                                {49, 4},   {100, 0x40}, {133, 0x40}, {0, 0},
                                                {0x55, 0}, {0xFFFF, 0}};
  for (const auto& c : cases) EXPECT_EQ(velmora::AviAudioTagToCodec(c.first), c.second) << c.first;
}

}  // namespace
