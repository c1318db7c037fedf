// The configuration and data documents against golden files, under the C
// and a German locale, and the writer's event and flag bookkeeping.
#include "golden_file.h"
#include "metadata/metadata_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <vector>

using quillon_mtd::MetadataWriter;

namespace {

// A fixed time, because it is written into the documents and the golden files must match byte for
// byte.
constexpr uint64_t kTime = 133500000000000000ULL;

// Three groups: two cells meeting at a corner and a 3 x 2 block; 8 of 100 cells.
std::vector<uint8_t> ThreeGroupGrid() {
  // The grid is stored row by row, cell (x, y) at y * 10 + x: index 0 is (0, 0) and 11 is (1, 1),
  // which touch only diagonally and so count as two groups.
  std::vector<uint8_t> g(100, 0);
  g[0] = 1;
  g[11] = 1;
  // Rows 3 and 4, columns 5 to 7: indices 35 to 37 and 45 to 47.
  for (int y = 3; y <= 4; ++y)
    for (int x = 5; x <= 7; ++x) g[y * 10 + x] = 1;
  return g;
}

// The second people counting event comes last, so the documents also show events of one type that
// were not added one after the other. The ids used below belong to the first queue event and the
// first dwell time event.
void AddAnalytics(MetadataWriter& w) {
  w.AddPeopleCountingEvent();
  w.AddQueueEvent();
  w.AddDwellTimeEvent();
  w.AddPeopleCountingEvent();
  w.SetEventName(31001, "Checkout");
  // -1 has to appear as 4294967295.
  w.SetEventAttributeValue(30901, -1);  // shown as an unsigned 32-bit number
}

struct GoldenCase {
  const char* file;
  int32_t width;
  int32_t height;
  bool level;
  bool boxes;
  // May be empty: a nullptr in the table gives an empty function, which Build skips.
  std::function<void(MetadataWriter&)> feed;
  bool data;  // "k" document, else "c"
};

const std::vector<GoldenCase>& GoldenCases() {
  static const std::vector<GoldenCase> cases = {
      {"c_off.txt", 10, 10, false, false, nullptr, false},
      {"c_level.txt", 10, 10, true, false, nullptr, false},
      {"c_boxes.txt", 10, 10, false, true, nullptr, false},
      {"c_level_boxes.txt", 10, 10, true, true, nullptr, false},
      {"c_events.txt", 16, 18, false, false, AddAnalytics, false},
      {"c_level_boxes_events.txt", 16, 18, true, true, AddAnalytics, false},
      {"k_off.txt", 10, 10, false, false,
       [](MetadataWriter& w) {
         // Both switches are off in this case, so neither the level nor the grid may show up in
         // the document.
         w.UpdateMotionLevel(50.0);
         // The temporary vector lives only to the end of this statement, so the pointer is valid
         // during the call and no longer.
         w.SetMotionGrid(ThreeGroupGrid().data(), 10, 10);
       },
       true},
      {"k_level.txt", 10, 10, true, false, [](MetadataWriter& w) { w.UpdateMotionLevel(12.5); },
       true},
      {"k_boxes.txt", 10, 10, false, true,
       [](MetadataWriter& w) { w.SetMotionGrid(ThreeGroupGrid().data(), 10, 10); }, true},
      {"k_level_boxes.txt", 10, 10, true, true,
       [](MetadataWriter& w) { w.SetMotionGrid(ThreeGroupGrid().data(), 10, 10); }, true},
  };
  return cases;
}

std::string Build(const GoldenCase& c) {
  MetadataWriter w(c.width, c.height);
  // The switches come before the feed, because a level that arrives while its switch is off is
  // dropped.
  if (c.level) w.SetMotionLevelEnabled();
  if (c.boxes) w.SetMotionBoxesEnabled();
  if (c.feed) c.feed(w);
  // Old text in the output shows that the document replaces it.
  std::string out = "left over from before";
  if (c.data) {
    w.GetDataXml(out, kTime);
  } else {
    w.GetConfigXml(out, kTime);
  }
  return out;
}

void ExpectAllGoldens() {
  for (const GoldenCase& c : GoldenCases()) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Build(c), ReadGolden(c.file));
  }
}

// The German locale writes "12,5" and groups thousands with "." when asked;
// it is generated on first use where it is missing and we may.
bool UseGermanLocale() {
  const char* name = "de_DE.UTF-8";
  // Only root may normally add to the system's locales, so other users do not try.
  if (std::setlocale(LC_ALL, name) == nullptr && geteuid() == 0) {
    // localedef also fails over mere warnings: judge by the locale itself.
    const int ignored = std::system("localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1");
    (void)ignored;
  }
  // Decides for both paths: it repeats the first call where the locale was there, and tests the
  // newly generated one where it was not.
  if (std::setlocale(LC_ALL, name) == nullptr) return false;
  try {
    // Sets the default for C++ streams created from now on; setlocale alone reaches only the C
    // functions. The constructor throws when the C++ library does not know the name.
    std::locale::global(std::locale(name));
  } catch (const std::runtime_error&) {
    return false;
  }
  return true;
}

// The locale belongs to the whole process, so it has to be put back before other tests compare
// numbers.
void UseClassicLocale() {
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, "C");
}

}  // namespace

TEST(MetadataDocuments, GoldenForEverySwitchCombination) { ExpectAllGoldens(); }

TEST(MetadataDocuments, GoldenUnchangedUnderGermanLocale) {
  if (!UseGermanLocale()) GTEST_SKIP() << "locale de_DE.UTF-8 not available";
  // The locale is really in force for both C and C++ formatting.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", 12.5);
  EXPECT_STREQ(buf, "12,5");
  // A stream takes the global locale when it is constructed, so this one must be created after the
  // switch.
  std::ostringstream grouped;
  grouped << 116444736000000000LL;
  EXPECT_EQ(grouped.str(), "116.444.736.000.000.000");

  // The golden checks are EXPECTs and do not leave the test, so the classic locale is restored
  // even after a mismatch.
  ExpectAllGoldens();
  UseClassicLocale();
}

TEST(MetadataDocuments, LevelInPrintfGeneralNotation) {
  struct Case {
    double level;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0"},          {100.0, "100"},        {12.5, "12.5"},
      {100.0 / 3, "33.3333"}, {0.5, "0.5"},       {99.999999, "100"},
      {1.234e-05, "1.234e-05"}, {123456789.0, "1.23457e+08"}, {-2.25, "-2.25"},
  };
  MetadataWriter w(10, 10);
  w.SetMotionLevelEnabled();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // One writer serves all cases, so each level also has to replace the one before it.
    w.UpdateMotionLevel(c.level);
    std::string out;
    w.GetDataXml(out, 7);
    EXPECT_EQ(out, std::string("<metadata type=\"k\" time=\"7\" system_time=\"7\"><resources>"
                               "<resource ref=\"20008038\"><value>") +
                       c.text + "</value></resource></resources></metadata>\n");
  }
}

TEST(MetadataDocuments, BoxesSwitchedOnWithoutBoxes) {
  MetadataWriter w(10, 10);
  w.SetMotionBoxesEnabled();
  const std::vector<uint8_t> still(100, 0);
  w.SetMotionGrid(still.data(), 10, 10);
  std::string out;
  w.GetDataXml(out, 0);
  // With the switch on, the resource element is written even when no cell moved; it is just empty,
  // without a value element.
  EXPECT_EQ(out,
            "<metadata type=\"k\" time=\"0\" system_time=\"0\"><resources>"
            "<resource ref=\"20008039\"></resource></resources></metadata>\n");
}

// The writer keeps two flags, one for the configuration and one for the data. Each is raised by
// its own kind of change and cleared only by building its own document, so a caller can send
// either one without losing the news about the other.
TEST(MetadataDocuments, BuildingClearsOnlyItsOwnFlag) {
  MetadataWriter w(10, 10);
  EXPECT_FALSE(w.IsConfigurationChanged());
  EXPECT_FALSE(w.IsDataPending());
  w.SetMotionLevelEnabled();
  EXPECT_TRUE(w.IsConfigurationChanged());
  w.UpdateMotionLevel(40.0);
  EXPECT_TRUE(w.IsDataPending());

  std::string first;
  std::string second;
  w.GetDataXml(first, kTime);
  EXPECT_FALSE(w.IsDataPending());
  EXPECT_TRUE(w.IsConfigurationChanged());
  // Building does not use up the data: with nothing new, the same level is written again.
  w.GetDataXml(second, kTime);
  EXPECT_EQ(first, second);  // and the level is kept

  w.GetConfigXml(first, kTime);
  EXPECT_FALSE(w.IsConfigurationChanged());
  w.GetConfigXml(second, kTime);
  EXPECT_EQ(first, second);
  EXPECT_EQ(w.GetMotionLevel(), 40.0);
}

TEST(MetadataDocuments, LevelIgnoredWhileSwitchedOff) {
  MetadataWriter w(10, 10);
  // Another switch is on, which shows that the level depends on its own switch and not on any
  // being set.
  w.SetMotionBoxesEnabled();
  w.UpdateMotionLevel(75.0);
  EXPECT_EQ(w.GetMotionLevel(), 0.0);
  EXPECT_FALSE(w.IsDataPending());
}

// Numbers count per type: the second people counting event gets 2 although a queue event came
// between. The id is the type's base plus that number, so 31100 + 2 gives 31102. Statistics are
// numbered from 1001 across all events, two for each event in the order of adding.
TEST(MetadataEvents, NumbersIdsAndStatistics) {
  MetadataWriter w(10, 10);
  EXPECT_EQ(w.AddPeopleCountingEvent(), 1);
  EXPECT_TRUE(w.IsConfigurationChanged());
  EXPECT_EQ(w.AddQueueEvent(), 1);
  EXPECT_EQ(w.AddPeopleCountingEvent(), 2);
  EXPECT_EQ(w.AddDwellTimeEvent(), 1);

  struct Ev {
    const char* name;
    const char* type;
    int32_t number;
    int32_t id;
  };
  const Ev events[] = {
      {"People Counting Event #1", "People Counting Event", 1, 31101},
      {"Queue Event #1", "Queue Event", 1, 31001},
      {"People Counting Event #2", "People Counting Event", 2, 31102},
      {"Dwell Time Event #1", "Dwell Time Event", 1, 30901},
  };
  // An ASSERT, since the loop below walks four events and would run past the end of a shorter
  // list.
  ASSERT_EQ(w.GetEvents().size(), 4u);
  auto it = w.GetEvents().begin();
  for (const Ev& e : events) {
    EXPECT_EQ(it->name, e.name);
    EXPECT_EQ(it->type, e.type);
    EXPECT_EQ(it->number, e.number);
    EXPECT_EQ(it->id, e.id);
    // An event starts with the value 1 until SetEventAttributeValue changes it.
    EXPECT_EQ(it->attributeValue, 1);
    ++it;
  }

  struct St {
    int32_t id;
    const char* name;
    int32_t owner;
  };
  const St stats[] = {
      {1001, "Entries", 31101},      {1002, "Exits", 31101},     {1003, "Queue Length", 31001},
      {1004, "Wait Time", 31001},    {1005, "Entries", 31102},   {1006, "Exits", 31102},
      {1007, "Visitors", 30901},     {1008, "Dwelling Time", 30901},
  };
  ASSERT_EQ(w.GetStatistics().size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(w.GetStatistics()[i].id, stats[i].id);
    EXPECT_EQ(w.GetStatistics()[i].name, stats[i].name);
    // Read after all four events were added: adding an event must not invalidate the owner
    // pointers of earlier statistics.
    EXPECT_EQ(w.GetStatistics()[i].owner->id, stats[i].owner);
  }
}

TEST(MetadataEvents, RenameAndAttributeValue) {
  MetadataWriter w(10, 10);
  w.AddPeopleCountingEvent();  // 31101
  w.AddQueueEvent();           // 31001
  std::string before;
  // Building also clears the change flag, so the first case starts without one.
  w.GetConfigXml(before, 1);

  struct Case {
    int32_t id;
    const char* name;
    bool result;
    const char* nameAfter;  // of event `id`, when it exists
  };
  const Case cases[] = {
      {99999, "Anything", false, nullptr},
      {31101, "Queue Event #1", false, "People Counting Event #1"},  // another event's name
      {31101, "People Counting Event #1", true, "People Counting Event #1"},  // its own name
      {31101, "Door", true, "Door"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(w.SetEventName(c.id, c.name), c.result);
    // Renaming an event to the name it already has counts as a success and raises the flag,
    // although the document stays the same.
    EXPECT_EQ(w.IsConfigurationChanged(), c.result);
    if (c.nameAfter) {
      // The front event is 31101, the one that the cases with a name to check refer to.
      EXPECT_EQ(w.GetEvents().front().name, c.nameAfter);
    }
    std::string now;
    // Clears the flag for the next case and shows that a refused name left no trace in the
    // document.
    w.GetConfigXml(now, 1);
    if (!c.result) {
      EXPECT_EQ(now, before);
    }
    before = now;
  }

  // An unknown id is ignored without an error or a change flag.
  w.SetEventAttributeValue(12345, 9);
  EXPECT_FALSE(w.IsConfigurationChanged());
  w.SetEventAttributeValue(31001, 9);
  EXPECT_TRUE(w.IsConfigurationChanged());
  EXPECT_EQ(w.GetEvents().back().attributeValue, 9);
  // The value belongs to one event; the other keeps its starting value.
  EXPECT_EQ(w.GetEvents().front().attributeValue, 1);
}
