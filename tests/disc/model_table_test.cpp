// The model table: the CSV reader and the embedded table text.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NCCommon.h"
#include "model_table.h"

namespace {

// Checks how table text becomes rows and how a row is found by its pair of model and sub-model
// number. split_csv_line cuts one line into fields, load_model_table turns the lines into entries,
// and find_model copies one entry's values to its outputs. Small crafted texts show the parsing
// rules first; the last test then loads the real table file and pins its form, its row counts and
// a few lookups.
std::string TableText() {
  std::ifstream in(NC_SOURCE_DIR "/NCplugins/ZAMP_Disc/model_table.csv", std::ios::binary);
  // A file that cannot be opened gives an empty text here, which the size checks of the last test
  // report.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct SplitCase {
  const char* line;
  std::vector<std::string> fields;
};

// A quote opens a quoted field only at the field's start; in ab"c it is plain text. Inside quotes
// a comma is text and a doubled quote stands for one, so "x,""y""" gives x,"y". Text behind the
// closing quote is appended. A carriage return is kept inside quotes and dropped at the end of the
// line.
TEST(ModelTable, SplitsLinesWithQuoting) {
  const SplitCase cases[] = {
      {"a,b,,c", {"a", "b", "", "c"}},
      {"", {""}},
      {"\r", {""}},
      {"a,b\r", {"a", "b"}},
      {"\"x,\"\"y\"\"\",z", {"x,\"y\"", "z"}},
      {"\"q\"tail,n", {"qtail", "n"}},
      {"ab\"c,d", {"ab\"c", "d"}},
      {"\"in\rside\",z\r", {"in\rside", "z"}},
  };
  // The old content shows that the splitter empties the vector first; the same vector then serves
  // all cases.
  std::vector<std::string> fields = {"stale"};
  for (const SplitCase& c : cases) {
    zamp::split_csv_line(c.line, fields);
    EXPECT_EQ(fields, c.fields) << c.line;
  }
  // A zero byte ends the line.
  zamp::split_csv_line(std::string("a,b\0,c", 6), fields);
  // The length 6 keeps the zero byte and the ",c" behind it in the string, so a third field would
  // show up here.
  EXPECT_EQ(fields, (std::vector<std::string>{"a", "b"}));
}

TEST(ModelTable, ReadsRowsAndSkipsShortLines) {
  const std::string text =
      "modelno,model,sub_modelno,sub_model,vxr_model,device_class,setup_page,setup_is_https,proxy_has_2_port,set_blink\r\n"
      "0x0001,a,0x0002,b,c,Camera,,TRUE,FALSE,TRUE\r\n"
      "0x0002,a,0x0003,b,c,Camera,setup/,TRUE\r\n"  // nine fields
      "\r\n"
      "\n"
      " 0X000a,m, 0x0101F,sub,v,PTZDome,setup/,true,TRUE ,FALSE,extra\r\n"
      "zz,m,,s,v,NVR/VMS,setup/,FALSE,TRUE,FALSE\r\n"
      "0x0003,no,0x0004,line,feed,Codec,,TRUE,TRUE,TRUE";
  const zamp::ModelTable table = zamp::load_model_table(text);
  // Three of the eight lines remain. The column names, the short row, the two empty lines and the
  // last row, which has ten fields but no line feed, are left out; the row with an eleventh field
  // is kept.
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].modelno, 1);
  EXPECT_EQ(table[0].sub_modelno, 2);
  EXPECT_EQ(table[1].modelno, 0x0a);
  EXPECT_EQ(table[1].sub_modelno, 0x101F);
  EXPECT_FALSE(table[1].setup_is_https);  // small letters
  EXPECT_FALSE(table[1].proxy_has_2_port);  // a blank behind
  EXPECT_EQ(table[2].modelno, 0);  // no digits
  EXPECT_EQ(table[2].sub_modelno, 0);

  // The starting values differ from the expected ones, so an output that is not written fails its
  // check.
  std::string sub_model = "keep", setup_page = "keep";
  bool https = false, proxy = true, blink = false;
  uint32_t cls = 99;
  ASSERT_TRUE(zamp::find_model(table, 1, 2, &sub_model, &setup_page, &https, &proxy, &cls, &blink));
  EXPECT_EQ(sub_model, "b");
  EXPECT_EQ(setup_page, "");
  EXPECT_TRUE(https);
  EXPECT_FALSE(proxy);
  EXPECT_TRUE(blink);
  EXPECT_EQ(cls, static_cast<uint32_t>(DC_CAMERA));
  ASSERT_TRUE(zamp::find_model(table, 0x0a, 0x101F, &sub_model, &setup_page, &https, &proxy, &cls, &blink));
  EXPECT_EQ(cls, static_cast<uint32_t>(DC_UNKNOWN));  // "PTZDome" is none of the names
  // A missing pair leaves every output as it was; (0, 0) is not the column-name line.
  sub_model = "keep";
  cls = 99;
  // The pair (2, 3) stood in the short row. The next call has a known model number with an unknown
  // sub-model, so both numbers must match.
  EXPECT_FALSE(zamp::find_model(table, 2, 3, &sub_model, &setup_page, &https, &proxy, &cls, &blink));
  EXPECT_FALSE(zamp::find_model(table, 0x0a, 0x1234, &sub_model, &setup_page, &https, &proxy, &cls, &blink));
  EXPECT_EQ(sub_model, "keep");
  EXPECT_EQ(cls, 99u);
  EXPECT_FALSE(zamp::find_model({}, 1, 2, &sub_model, &setup_page, &https, &proxy, &cls, &blink));
}

TEST(ModelTable, EmbeddedTableHasItsFormAndCounts) {
  const std::string text = TableText();
  EXPECT_EQ(text.size(), 9744u);
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast matters where char is signed: a byte from 0x80 up would be negative and pass the
    // comparison.
    ASSERT_LT(static_cast<unsigned char>(text[i]), 0x80) << i;
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
    }
  }
  const zamp::ModelTable table = zamp::load_model_table(text);
  ASSERT_EQ(table.size(), 122u);

  std::map<uint16_t, int> perModel;
  std::map<std::string, int> perClass;
  std::set<std::pair<uint16_t, uint16_t>> pairs;
  int setup = 0, https = 0, proxy = 0, blink = 0;
  for (const zamp::ModelEntry& e : table) {
    ++perModel[e.modelno];
    ++perClass[e.device_class];
    // insert reports false for a repeated pair; a lookup by pair could then reach only one of the
    // two rows.
    EXPECT_TRUE(pairs.insert({e.modelno, e.sub_modelno}).second) << e.sub_model;
    setup += e.setup_page == "setup/";
    EXPECT_TRUE(e.setup_page == "setup/" || e.setup_page.empty());
    https += e.setup_is_https;
    proxy += e.proxy_has_2_port;
    blink += e.set_blink;
    EXPECT_LE(e.model.size(), 14u);
    EXPECT_LE(e.sub_model.size(), 32u);
    EXPECT_LE(e.vxr_model.size(), 19u);
    EXPECT_LE(e.sub_modelno, 0x8014);
  }
  // The counts in this map and in the next each add up to the 122 rows, so a changed row moves a
  // count in at least one place.
  EXPECT_EQ(perModel, (std::map<uint16_t, int>{{0, 66}, {1, 2}, {2, 1}, {3, 3}, {4, 3}, {5, 1}, {6, 9},
                                               {0x100, 3}, {0x101, 34}}));
  EXPECT_EQ(perClass, (std::map<std::string, int>{{"NVR/VMS", 52}, {"Fixed Dome", 21}, {"Camera", 18},
                                                  {"Codec", 12}, {"PTZ Dome", 9}, {"Unknown", 5},
                                                  {"Monitor", 3}, {"I/O Board", 1}, {"PTZDome", 1}}));
  EXPECT_EQ(setup, 116);
  EXPECT_EQ(https, 17);
  EXPECT_EQ(proxy, 13);
  EXPECT_EQ(blink, 22);
  // A number without digits reads as 0, so a damaged row could turn up as this pair.
  EXPECT_EQ(pairs.count({0, 0}), 0u);

  std::string sub_model, page;
  bool h, p, b;
  uint32_t cls;
  EXPECT_TRUE(zamp::find_model(table, 0, 0x101F, &sub_model, &page, &h, &p, &cls, &b));  // written 0x0101F
  EXPECT_TRUE(zamp::find_model(table, 0x101, 0x0001, &sub_model, &page, &h, &p, &cls, &b));
  EXPECT_EQ(cls, static_cast<uint32_t>(DC_NVR_VMS));
  EXPECT_TRUE(zamp::find_model(table, 6, 7, &sub_model, &page, &h, &p, &cls, &b));
  EXPECT_EQ(cls, static_cast<uint32_t>(DC_NVR_VMS));
  std::istringstream lines(text);
  std::string line;
  // The commas on both sides make the search match the whole field in this spelling, which
  // find_model maps to DC_UNKNOWN.
  bool ptzdome = false;
  while (std::getline(lines, line)) ptzdome |= line.find(",PTZDome,") != std::string::npos;
  EXPECT_TRUE(ptzdome);
}

}  // namespace
