// The event stream's text on its own: where finished records end, which
// records a key finds, and the fields of motion, input-status and tamper
// records, case by case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_records.h"
#include "motion_mask.h"

using namespace velmora;

// Checks the text parsers by calling them on literal strings, with no camera or device involved.
// Stream text is first cut behind its last finished record, then searched by key, and each record
// found is parsed into its fields. The motion mask tests follow a second path: a 300-character
// mask is taken out of a metadata message and folded into a grid of 100 cells. Most tests loop
// over a local table of inputs and expected results, so a new case is usually one more row.
TEST(EventRecords, FinishedRecordsEndBehindTheLastRecordEnd) {
  const struct {
    const char* text;
    // Offset just past the last ";\r\n", or 0 if there is none. In "A;\r\nB;\r\nT0:" the two
    // records take four bytes each, so 8 is expected and "T0:" is left over. Line ends without a
    // semicolon, as in the HTTP header, finish nothing.
    std::size_t end;
  } cases[] = {
      {"", 0},
      {"Motion:Enabled=1", 0},
      {"Motion:Enabled=1;\r", 0},
      {"Motion:Enabled=1;\r\n", 19},
      {"Motion:Enabled=1;\r\nMoti", 19},
      {"A;\r\nB;\r\nT0:", 8},
      {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FinishedRecordsEnd(c.text), c.end) << c.text;
}

TEST(EventRecords, AKeyFindsEachFinishedRecordOnce) {
  const struct {
    const char* text;
    std::string_view key;
    // Expected without the closing ";\r\n"; a record still lacking it is not reported.
    std::vector<std::string> records;
  } cases[] = {
      {"Motion:Level=1;\r\nMotion2:Level=2;\r\n", kMotionKey, {"Motion:Level=1", "Motion2:Level=2"}},
      // The search goes on at the record's end, so a record is found once
      // even when its key appears again inside it.
      {"Motion:Motion=1;\r\n", kMotionKey, {"Motion:Motion=1"}},
      {"T0:Enabled=1;\r\nIO:Status=00000000000100;\r\nMotion:Enabled=1", kMotionKey, {}},
      {"T0:Enabled=1;\r\nIO:Status=00000000000100;\r\n", kInputStatusKey,
       {"IO:Status=00000000000100"}},
      {"T0:Enabled=1;Triggered=1;\r\nT0:Enabled=0", kTamperKey, {"T0:Enabled=1;Triggered=1"}},
      {"HTTP/1.0 200 OK\r\n\r\nMotion1:Enabled=1;\r\n", kMotionKey, {"Motion1:Enabled=1"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> found;
    // The callback gets a view, so each record is copied into a string of its own before the
    // comparison.
    ForEachRecord(c.text, c.key, [&](std::string_view r) { found.emplace_back(r); });
    EXPECT_EQ(found, c.records) << c.text;
  }
}

TEST(EventRecords, MotionRecords) {
  const struct {
    const char* record;
    // False means that no record comes back at all; the columns after it are then not compared.
    bool valid;
    uint32_t area;
    bool enabled;
    // A missing or non-numeric level reads as 0, one too large for 32 bits stops at 2147483647,
    // and a negative one is kept.
    int32_t level;
    bool triggered;
  } cases[] = {
      {"Motion:Enabled=1;Level=35;Threshold=20;Triggered=1", true, 0, true, 35, true},
      {"Motion3:Enabled=1;Level=7;Triggered=0", true, 3, true, 7, false},
      {"Motion1:Enabled=0;Level=50;Triggered=1", true, 1, false, 50, true},
      {"Motion2:Enabled=1", true, 2, true, 0, false},
      {"Motion:Level=12", true, 0, false, 12, false},
      {"Motion:Enabled=1;Level=abc;Triggered=1", true, 0, true, 0, true},
      {"Motion:Level=99999999999999", true, 0, false, 2147483647, false},
      {"Motion:Level=-4", true, 0, false, -4, false},
      // The area is bounded by the caller; a number that long is no area.
      {"Motion12:Enabled=1", true, 12, true, 0, false},
      {"Motion1234567890:Enabled=1", false, 0, false, 0, false},
      {"MotionX:Enabled=1", false, 0, false, 0, false},
      {"Motion 1:Enabled=1", false, 0, false, 0, false},
      {"Motion", false, 0, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const auto r = ParseMotionRecord(c.record);
    ASSERT_EQ(r.has_value(), c.valid);
    if (!r) continue;
    EXPECT_EQ(r->area, c.area);
    EXPECT_EQ(r->enabled, c.enabled);
    EXPECT_EQ(r->level, c.level);
    EXPECT_EQ(r->triggered, c.triggered);
  }
}

TEST(EventRecords, InputStatusRecords) {
  const struct {
    const char* record;
    bool valid;
    // False where the value has its 14 characters but the mask pair is not hexadecimal. A value of
    // another length gives no record at all.
    bool hasMask;
    // Taken from the 11th and 12th of the 14 characters: "ABCDEFABCD01EF" gives 0x01.
    uint8_t mask;
  } cases[] = {
      {"IO:Status=00000000000A00", true, true, 0x0A},
      {"IO:Status=0000000000ff00", true, true, 0xFF},
      {"IO:Status=ABCDEFABCD01EF", true, true, 0x01},
      {"IO:Status=0000000000 500", true, true, 0x05},
      // What "%x" makes of a minus sign: the mask has eight bits.
      {"IO:Status=0000000000-100", true, true, 0xFF},
      {"IO:Status=0000000000zz00", true, false, 0},
      {"IO:Status=000000000003", false, false, 0},
      {"IO:Status=000000000000030", false, false, 0},
      {"IO:Status=", false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const auto r = ParseInputStatusRecord(c.record);
    ASSERT_EQ(r.has_value(), c.valid);
    if (!r) continue;
    EXPECT_EQ(r->hasMask, c.hasMask);
    if (c.hasMask) {
      EXPECT_EQ(r->mask, c.mask);
    }
  }
}

TEST(EventRecords, TamperRecords) {
  const struct {
    const char* record;
    bool enabled, triggered;
  } cases[] = {
      {"T0:Enabled=1;Triggered=1", true, true},
      {"T0:Enabled=1;Triggered=0", true, false},
      {"T0:Enabled=0;Triggered=1", false, true},
      {"T0:", false, false},
  };
  for (const auto& c : cases) {
    // There is no invalid result here: fields that are missing read as false, and a trigger is
    // passed on even when Enabled is 0.
    const TamperRecord r = ParseTamperRecord(c.record);
    EXPECT_EQ(r.enabled, c.enabled) << c.record;
    EXPECT_EQ(r.triggered, c.triggered) << c.record;
  }
}

namespace {
// A shorter end leaves the message unfinished behind a complete mask.
std::string Message(const std::string& mask, const std::string& end = "\"/></tt:Motion></tt:Message>") {
  return "<tt:Message><tt:Motion><tt:MotionMask Value=\"w40,h30,x" + mask + end;
}
}  // namespace

TEST(MotionMask, OnlyACompleteMaskWithinTheMessageIsFound) {
  const std::string still(300, '0');
  const struct {
    std::string message;
    // With 200, the search stops inside the mask: 54 characters come before it, so only 146 of its
    // 300 are in reach.
    int32_t length;  // -1: the whole text
    bool found;
  } cases[] = {
      {Message(still), -1, true},
      {Message(still + "0000"), -1, true},
      {Message(still.substr(2)), -1, false},
      {Message(still, "\"/>"), -1, false},
      {"<tt:MotionMask Value=\"w80,h60,x" + still + "\"/></tt:Motion></tt:Message>", -1, false},
      {still, -1, false},
      // The length bounds the search, and so does a 0 byte inside it.
      {Message(still), 200, false},
      {Message(still.substr(0, 150) + std::string(1, '\0') + still.substr(151)), -1, false},
      {Message(still), 0, false},
  };
  for (const auto& c : cases) {
    // Names the case by its index, since the messages are long and one holds a 0 byte.
    SCOPED_TRACE("case " + std::to_string(&c - cases));
    const int32_t length = c.length < 0 ? static_cast<int32_t>(c.message.size()) : c.length;
    const auto mask =
        FindMotionMask(reinterpret_cast<const uint8_t*>(c.message.data()), length);
    ASSERT_EQ(mask.has_value(), c.found);
    if (mask) {
      // Also holds for the 304-character mask, of which the first 300 are returned.
      EXPECT_EQ(*mask, still);
    }
  }
  EXPECT_FALSE(FindMotionMask(nullptr, 400).has_value());
}

TEST(MotionMask, EachCharacterFoldsIntoItsGridCell) {
  const struct {
    int position;
    // The mask has 30 rows of 10 characters, and three rows share one row of cells. Position 155
    // is row 15, column 5, so its cell is 15 / 3 * 10 + 5 = 55.
    int cell;
  } cases[] = {{0, 0}, {9, 9}, {29, 9}, {30, 10}, {31, 11}, {155, 55}, {299, 99}};
  for (const auto& c : cases) {
    std::string mask(300, '0');
    mask[static_cast<std::size_t>(c.position)] = 'F';
    uint8_t grid[kMotionGridCells] = {};
    EXPECT_EQ(FoldMotionMask(mask, grid), 1) << c.position;
    // Looks at the whole grid, so a character that also set a neighbouring cell would fail.
    for (int i = 0; i < static_cast<int>(kMotionGridCells); ++i)
      EXPECT_EQ(grid[i], i == c.cell ? 1 : 0) << "position " << c.position << ", cell " << i;
  }
  // The count is of characters; cells already set stay set.
  uint8_t grid[kMotionGridCells] = {};
  // Folding an empty mask does not clear this cell, so a caller who wants only the current mask
  // must zero the grid first.
  grid[50] = 1;
  EXPECT_EQ(FoldMotionMask(std::string(300, '0'), grid), 0);
  EXPECT_EQ(grid[50], 1);
  EXPECT_EQ(FoldMotionMask(std::string(300, 'F'), grid), 300);
  for (uint8_t cell : grid) EXPECT_EQ(cell, 1);
}
