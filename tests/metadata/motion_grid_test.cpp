// From a grid of moving cells to the motion boxes and the motion level: each
// case is a picture ('.' still, anything else moving), the writer's size, the
// boxes expected in list order and the level as the data document shows it.
#include "metadata/flood_fill.h"
#include "metadata/metadata_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quillon_mtd::MergeBoxes;
using quillon_mtd::MetadataWriter;
using quillon_mtd::MotionBox;

namespace quillon_mtd {
void PrintTo(const MotionBox& b, std::ostream* os) {
  *os << "(" << b.x1 << "," << b.y1 << "," << b.x2 << "," << b.y2 << ")";
}
}  // namespace quillon_mtd

namespace {

using Picture = std::vector<std::string>;

Picture Blank(int cols, int rows) { return Picture(rows, std::string(cols, '.')); }

Picture Fill(Picture p, int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) p[y][x] = '#';
  return p;
}

Picture Cells(Picture p, std::initializer_list<std::pair<int, int>> cells) {
  for (const auto& c : cells) p[c.second][c.first] = '#';
  return p;
}

std::vector<uint8_t> Bytes(const Picture& p) {
  std::vector<uint8_t> g;
  for (const std::string& row : p)
    for (char c : row) g.push_back(c == '.' ? 0 : static_cast<uint8_t>(c));
  return g;
}

// 32 x 18: single cells at even x and even y in rows 0-14 (128 groups), then
// in rows 16-17 a 2 x 2 block, a single cell and another 2 x 2 block.
Picture FullListThenLarger() {
  Picture p = Blank(32, 18);
  for (int y = 0; y <= 14; y += 2)
    for (int x = 0; x < 32; x += 2) p[y][x] = '#';
  p = Fill(p, 0, 16, 1, 17);
  p = Cells(p, {{4, 16}});
  return Fill(p, 8, 16, 9, 17);
}

std::vector<MotionBox> FullListThenLargerBoxes() {
  // The first block overwrites the first single cell, the lone cell is no
  // larger than any and is dropped, the second block overwrites the second.
  std::vector<MotionBox> b = {{0, 16, 1, 17}, {8, 16, 9, 17}};
  for (int y = 0; y <= 14; y += 2)
    for (int x = 0; x < 32; x += 2)
      if (y > 0 || x >= 4) b.push_back({int16_t(x), int16_t(y), int16_t(x), int16_t(y)});
  return b;
}

// Checkerboard: every moving cell is a group of its own.
Picture Checkerboard(int cols, int rows) {
  Picture p = Blank(cols, rows);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      if ((x + y) % 2 == 0) p[y][x] = '#';
  return p;
}

std::vector<MotionBox> CheckerboardBoxes(int cols, size_t limit) {
  std::vector<MotionBox> b;
  for (int y = 0; b.size() < limit; ++y)
    for (int x = y % 2; x < cols && b.size() < limit; x += 2)
      b.push_back({int16_t(x), int16_t(y), int16_t(x), int16_t(y)});
  return b;
}

struct GridCase {
  const char* name;
  int32_t writerWidth;
  int32_t writerHeight;
  Picture picture;
  std::vector<MotionBox> boxes;
  uint32_t active;
  const char* level;
};

std::vector<GridCase> Cases() {
  return {
      {"empty", 10, 10, Blank(10, 10), {}, 0, "0"},
      {"full", 10, 10, Fill(Blank(10, 10), 0, 0, 9, 9), {{0, 0, 9, 9}}, 100, "100"},
      {"single cell top left", 10, 10, Cells(Blank(10, 10), {{0, 0}}), {{0, 0, 0, 0}}, 1, "1"},
      {"single cell bottom right", 10, 10, Cells(Blank(10, 10), {{9, 9}}), {{9, 9, 9, 9}}, 1,
       "1"},
      {"cells meeting at a corner stay apart", 10, 10, Cells(Blank(10, 10), {{0, 0}, {1, 1}}),
       {{0, 0, 0, 0}, {1, 1, 1, 1}}, 2, "2"},
      {"cells sharing a side are one group", 10, 10, Cells(Blank(10, 10), {{0, 0}, {1, 0}}),
       {{0, 0, 1, 0}}, 2, "2"},
      {"border and centre cell", 5, 5,
       {"#####", "#...#", "#.#.#", "#...#", "#####"}, {{0, 0, 4, 4}}, 17, "68"},
      {"groups overlapping 56 % merge", 6, 6,
       {"####..", "#...#.", "#...#.", "#...#.", ".####.", "......"}, {{0, 0, 4, 4}}, 14,
       "38.8889"},
      {"groups overlapping 25 % stay apart", 6, 6,
       {"####..", "#.....", "#....#", "#....#", ".....#", "..####"},
       {{0, 0, 3, 3}, {2, 2, 5, 5}}, 14, "38.8889"},
      // A tall bar, a cell beside its top, then a group that the bar's box
      // takes; the grown box then takes the cell in the final merge pass.
      {"grown box takes an earlier box", 10, 10,
       {"#.#.......", "#.........", "#.........", "#.#.......", "#.#.......", "#.#.......",
        ".##.......", "##........", "..........", ".........."},
       {{0, 0, 2, 7}}, 14, "14"},
      {"comb filled from its first tooth", 10, 10,
       {"#.#.#.....", "#.#.#.....", "#####.....", "..........", "..........", "..........",
        "..........", "..........", "..........", ".........."},
       {{0, 0, 4, 2}}, 11, "11"},
      {"serpentine", 5, 5, {"#####", "....#", "#####", "#....", "#####"}, {{0, 0, 4, 4}}, 17,
       "68"},
      {"one cell of three", 3, 1, {"#.."}, {{0, 0, 0, 0}}, 1, "33.3333"},
      {"any non-zero byte moves", 4, 1, {"\x01\xff.*"}, {{0, 0, 1, 0}, {3, 0, 3, 0}}, 3, "75"},
      {"non-square 16 x 18", 16, 18,
       Fill(Fill(Cells(Blank(16, 18), {{0, 0}}), 15, 0, 15, 17), 0, 17, 13, 17),
       {{0, 0, 0, 0}, {15, 0, 15, 17}, {0, 17, 13, 17}}, 33, "11.4583"},
      {"exactly 128 groups", 16, 16, Checkerboard(16, 16), CheckerboardBoxes(16, 128), 128, "50"},
      {"groups beyond 128 no larger are dropped", 32, 16, Checkerboard(32, 16),
       CheckerboardBoxes(32, 128), 256, "50"},
      {"larger groups replace listed boxes when full", 32, 18, FullListThenLarger(),
       FullListThenLargerBoxes(), 137, "23.7847"},
      {"10 x 10 grid onto 100 x 100", 100, 100, Fill(Blank(10, 10), 2, 3, 4, 5),
       {{20, 30, 49, 59}}, 9, "9"},
      {"100 x 100 grid onto 10 x 10", 10, 10, Fill(Blank(100, 100), 25, 25, 34, 34),
       {{2, 2, 3, 3}}, 100, "1"},
      {"16 x 18 grid onto 32 x 9", 32, 9,
       Fill(Fill(Cells(Blank(16, 18), {{0, 0}}), 15, 0, 15, 17), 0, 17, 13, 17),
       {{0, 0, 1, 0}, {30, 0, 31, 8}, {0, 8, 27, 8}}, 33, "11.4583"},
  };
}

std::string ExpectedData(const GridCase& c, bool level, bool boxes) {
  std::string s = "<metadata type=\"k\" time=\"5\" system_time=\"5\"><resources>";
  if (level) s += std::string("<resource ref=\"20008038\"><value>") + c.level + "</value></resource>";
  if (boxes) {
    s += "<resource ref=\"20008039\">";
    for (const MotionBox& b : c.boxes)
      s += "<object>" + std::to_string(b.x1) + "," + std::to_string(b.y1) + "," +
           std::to_string(b.x2) + "," + std::to_string(b.y2) + "</object>";
    s += "</resource>";
  }
  return s + "</resources></metadata>\n";
}

}  // namespace

TEST(MotionGrid, BoxesAndLevelPerCase) {
  // Both switches on; only the level (a plain count, no boxes); only the
  // boxes (the level is kept but not shown).
  const std::pair<bool, bool> switches[] = {{true, true}, {true, false}, {false, true}};
  for (const GridCase& c : Cases()) {
    const uint32_t cols = static_cast<uint32_t>(c.picture[0].size());
    const uint32_t rows = static_cast<uint32_t>(c.picture.size());
    const std::vector<uint8_t> cells = Bytes(c.picture);
    for (const auto& [level, boxes] : switches) {
      SCOPED_TRACE(std::string(c.name) + (level ? " level" : "") + (boxes ? " boxes" : ""));
      MetadataWriter w(c.writerWidth, c.writerHeight);
      if (level) w.SetMotionLevelEnabled();
      if (boxes) w.SetMotionBoxesEnabled();
      w.SetMotionGrid(cells.data(), cols, rows);
      EXPECT_EQ(w.GetMotionBoxes(), boxes ? c.boxes : std::vector<MotionBox>{});
      EXPECT_EQ(w.GetMotionLevel(), c.active * 100.0 / (cols * rows));
      EXPECT_TRUE(w.IsDataPending());
      std::string out;
      w.GetDataXml(out, 5);
      EXPECT_EQ(out, ExpectedData(c, level, boxes));
    }
  }
}

TEST(MotionGrid, SwitchedOffWriterIgnoresGrids) {
  MetadataWriter w(10, 10);
  const std::vector<uint8_t> full(100, 1);
  w.SetMotionGrid(full.data(), 10, 10);
  EXPECT_FALSE(w.IsDataPending());
  EXPECT_EQ(w.GetMotionLevel(), 0.0);
  EXPECT_TRUE(w.GetMotionBoxes().empty());
}

TEST(MotionGrid, EmptyGridHasLevelZero) {
  MetadataWriter w(10, 10);
  w.SetMotionLevelEnabled();
  w.SetMotionBoxesEnabled();
  w.SetMotionGrid(nullptr, 0, 0);
  EXPECT_TRUE(w.IsDataPending());
  EXPECT_EQ(w.GetMotionLevel(), 0.0);
  EXPECT_TRUE(w.GetMotionBoxes().empty());
}

TEST(MotionGrid, NextGridReplacesTheBoxes) {
  MetadataWriter w(10, 10);
  w.SetMotionBoxesEnabled();
  const std::vector<uint8_t> full(100, 1);
  std::vector<uint8_t> one(100, 0);
  one[55] = 1;
  w.SetMotionGrid(full.data(), 10, 10);
  w.SetMotionGrid(one.data(), 10, 10);
  EXPECT_EQ(w.GetMotionBoxes(), (std::vector<MotionBox>{{5, 5, 5, 5}}));
  EXPECT_EQ(w.GetMotionLevel(), 1.0);
}

TEST(MergeBoxes, IntersectionAgainstSmallerArea) {
  struct Case {
    MotionBox a;
    MotionBox b;
    bool merged;
    MotionBox after;
  };
  const Case cases[] = {
      {{0, 0, 3, 3}, {2, 2, 5, 5}, false, {0, 0, 3, 3}},      // 4 of 16: 25 %
      {{0, 0, 3, 3}, {1, 1, 4, 4}, true, {0, 0, 4, 4}},       // 9 of 16: 56 %
      {{0, 0, 1, 1}, {2, 0, 3, 1}, false, {0, 0, 1, 1}},      // side by side, no common cell
      {{0, 0, 1, 1}, {1, 0, 2, 1}, true, {0, 0, 2, 1}},       // a shared column: 2 of 4
      {{0, 0, 9, 9}, {3, 3, 12, 12}, false, {0, 0, 9, 9}},    // 49 of 100
      {{0, 0, 9, 9}, {0, 5, 9, 14}, true, {0, 0, 9, 14}},     // 50 of 100
      {{0, 0, 9, 9}, {4, 4, 4, 4}, true, {0, 0, 9, 9}},       // inside
      {{4, 4, 4, 4}, {0, 0, 9, 9}, true, {0, 0, 9, 9}},       // around
      {{-5, -5, -1, -1}, {-3, -3, 0, 0}, true, {-5, -5, 0, 0}},  // signed corners
      {{2, 2, 1, 1}, {0, 0, 5, 5}, false, {2, 2, 1, 1}},      // no area
      {{0, 0, 32766, 32766}, {0, 0, 32766, 16383}, true, {0, 0, 32766, 32766}},  // huge areas
  };
  for (const Case& c : cases) {
    MotionBox a = c.a;
    EXPECT_EQ(MergeBoxes(a, c.b), c.merged);
    EXPECT_EQ(a, c.after);
  }
}

TEST(FloodFill, FillsOneGroupWithItsLabel) {
  const Picture p = {"##..#", ".#..#", ".###.", "....#"};
  const std::vector<uint8_t> cells = Bytes(p);
  std::vector<uint8_t> visited(cells.size(), 0);
  std::vector<uint16_t> stack;
  MotionBox box{-1, -1, -1, -1};
  EXPECT_EQ(quillon_mtd::FloodFill(cells.data(), visited.data(), 5, 4, 0, 7, stack, box), 6u);
  EXPECT_EQ(box, (MotionBox{0, 0, 3, 2}));
  const Picture marks = {"77...", ".7...", ".777.", "....."};
  for (size_t i = 0; i < cells.size(); ++i)
    EXPECT_EQ(visited[i], marks[i / 5][i % 5] == '7' ? 7 : 0) << "cell " << i;

  // A start already filled fills nothing and leaves the box alone.
  box = {-1, -1, -1, -1};
  EXPECT_EQ(quillon_mtd::FloodFill(cells.data(), visited.data(), 5, 4, 1, 8, stack, box), 0u);
  EXPECT_EQ(box, (MotionBox{-1, -1, -1, -1}));
  EXPECT_EQ(quillon_mtd::FloodFill(cells.data(), visited.data(), 5, 4, 4, 9, stack, box), 2u);
  EXPECT_EQ(box, (MotionBox{4, 0, 4, 1}));
}

TEST(FloodFill, DeepGroupNeedsNoRecursion) {
  // A one-cell-wide serpentine through a 400 x 400 grid: one group of 80,199
  // cells that a recursive fill would follow 80,000 calls deep.
  const uint32_t n = 400;
  std::vector<uint8_t> cells(n * n, 0);
  uint32_t active = 0;
  for (uint32_t y = 0; y < n; y += 2) {
    for (uint32_t x = 0; x < n; ++x) cells[y * n + x] = 1;
    active += n;
    if (y + 2 < n) {
      cells[(y + 1) * n + ((y / 2) % 2 == 0 ? n - 1 : 0)] = 1;
      ++active;
    }
  }
  MetadataWriter w(n, n);
  w.SetMotionBoxesEnabled();
  w.SetMotionGrid(cells.data(), n, n);
  EXPECT_EQ(w.GetMotionBoxes(), (std::vector<MotionBox>{{0, 0, 399, 398}}));
  EXPECT_EQ(w.GetMotionLevel(), active * 100.0 / (n * n));
}

TEST(MotionGrid, InputsOutsideTheBoxRange) {
  // Corners are 16-bit: a grid wider than that still gets its level, but no boxes.
  MetadataWriter wide(40000, 1);
  wide.SetMotionLevelEnabled();
  wide.SetMotionBoxesEnabled();
  std::vector<uint8_t> cells(40000, 0);
  cells[39999] = 1;
  cells[10] = 1;
  wide.SetMotionGrid(cells.data(), 40000, 1);
  EXPECT_TRUE(wide.GetMotionBoxes().empty());
  EXPECT_EQ(wide.GetMotionLevel(), 2 * 100.0 / 40000);

  // Rescaling from a grid without cells leaves the boxes as they are.
  MetadataWriter w(10, 10);
  w.SetMotionBoxesEnabled();
  std::vector<uint8_t> one(100, 0);
  one[23] = 1;
  w.SetMotionGrid(one.data(), 10, 10);
  w.RescaleBoxes(0, 0);
  EXPECT_EQ(w.GetMotionBoxes(), (std::vector<MotionBox>{{3, 2, 3, 2}}));

  // A fill labelled 0 would take its cells as never filled and go on for ever.
  std::vector<uint8_t> visited(100, 0);
  std::vector<uint16_t> stack;
  MotionBox box;
  EXPECT_EQ(quillon_mtd::FloodFill(one.data(), visited.data(), 10, 10, 23, 0, stack, box), 1u);
  EXPECT_EQ(visited[23], 1);
}
