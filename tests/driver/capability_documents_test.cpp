// The two capability documents the host reads for models KV7 and RX9, as
// the loaded plug-in hands them out after registerPlugin: their bytes (no
// BOM, CR LF between lines, none after the last, exactly the repository's
// files) and their tree, element by element, against the table below.
#include <gtest/gtest.h>

#include "plugin_library.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string ReadSourceFile(const char* file) {
  // Binary mode keeps each CR LF as it is stored, which the byte comparison relies on. A file that
  // cannot be opened gives an empty string, and that comparison then fails.
  std::ifstream in(std::string(NC_SOURCE_DIR) + "/NCplugins/OrvilantK_cam/driver/resources/" + file,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The document of a model (0 KV7, 1 RX9) from GetXmlDesc_0/GetXmlDesc_1.
std::string ReadDocument(int model) {
  using RegisterPluginFn = void (*)(uint8_t*, uint8_t*);
  using GetXmlDescFn = int32_t (*)(void**, int32_t*);
  // Static, so the library is loaded on the first call and stays loaded for the later ones.
  // registerPlugin still runs on every call, ahead of the document export.
  static testhost::PluginLibrary plugin(NC_CAM_PLUGIN_PATH);
  uint8_t kind = 0, count = 0;
  plugin.Bind<RegisterPluginFn>("registerPlugin")(&kind, &count);
  void* data = nullptr;
  int32_t size = 0;
  const int32_t result =
      plugin.Bind<GetXmlDescFn>(model == 0 ? "GetXmlDesc_0" : "GetXmlDesc_1")(&data, &size);
  // The export reports the size twice, as its return value and through the pointer, and the two
  // must agree.
  EXPECT_EQ(result, size);
  // Without this check a negative size would turn into a huge size_t in the copy below. Callers
  // see the failure as an empty document.
  if (data == nullptr || size <= 0) return "";
  return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

// One element in document order: its depth below BRAND's children (BRAND is
// 0), its name and, for a leaf, its value attribute (nullptr for a container).
struct Element {
  int depth;
  const char* name;
  // An empty string is not the same as nullptr: SETUPPAGE is a leaf whose value is empty.
  const char* value;
};

// Recognized by its address, not its text, so table rows have to use this constant and not a
// literal of the same spelling.
const char* const kModel = "@model";  // stands for the model's own name

// Rows stand in document order, a parent directly before its children, and are compared with the
// parsed elements index by index. The depth alone ties a child to its parent: {3, "NAME", "JPEG"}
// belongs to the {2, "CODEC"} row above it. An element added to the documents needs its row at the
// same position.
const std::vector<Element>& ExpectedTree() {
  static const std::vector<Element> tree = {
      {0, "BRAND", nullptr},
      {1, "NAME", "OrvilantK"},
      {1, "DISPLAYNAME", "Orvilant"},
      {1, "MODEL", nullptr},
      {2, "NAME", kModel},
      {2, "DEFAULTPORT", "80"},
      {2, "NUMCAMERAS", "1"},
      {2, "HASSETUP", "true"},
      {2, "SETUPISHTTPS", "false"},
      {2, "SETUPPAGE", ""},
      {2, "ISURL", "false"},
      {2, "USABLEASCAMERA", "true"},
      {2, "MAXSHADOWSECTORS", "0"},
      {2, "ENABLE_IMPORT", "true"},
      {2, "MAXCAMERAENCODERS", "3"},
      {2, "CODEC", nullptr},
      {3, "NAME", "JPEG"},
      {3, "MAXENCODERS", "1"},
      {3, "DEFAULTENCODERS", "0"},
      {3, "TYPE", nullptr},
      {4, "NAME", "Device Dependent"},
      {3, "TRANSPORT", nullptr},
      {4, "NAME", "RTP_RTSP_TCP"},
      {4, "VIDEOPORT", "554"},
      {3, "TRANSPORT", nullptr},
      {4, "NAME", "RTSP"},
      {4, "VIDEOPORT", "554"},
      {3, "TRANSPORT", nullptr},
      {4, "NAME", "Motion Jpeg"},
      {4, "VIDEOPORT", "80"},
      {3, "TRANSPORT", nullptr},
      {4, "NAME", "Web based"},
      {4, "VIDEOPORT", "80"},
      {3, "RESOLUTION", nullptr},
      {4, "NAME", "Camera Settings"},
      {3, "RATE", nullptr},
      {4, "NAME", "Device Dependent"},
      {2, "CODEC", nullptr},
      {3, "NAME", "H264"},
      {3, "MAXENCODERS", "3"},
      {3, "DEFAULTENCODERS", "2"},
      {3, "TYPE", nullptr},
      {4, "NAME", "Device Dependent"},
      {3, "TRANSPORT", nullptr},
      {4, "NAME", "RTP_RTSP_TCP"},
      {4, "VIDEOPORT", "554"},
      {3, "TRANSPORT", nullptr},
      {4, "NAME", "RTSP"},
      {4, "VIDEOPORT", "554"},
      {3, "TRANSPORT", nullptr},
      {4, "NAME", "RTSP/RTP over HTTP"},
      {4, "VIDEOPORT", "80"},
      {3, "RESOLUTION", nullptr},
      {4, "NAME", "Camera Settings"},
      {3, "RATE", nullptr},
      {4, "NAME", "Device Dependent"},
      {3, "ADD_INFOS", nullptr},
      {4, "NAME", "Streams"},
      {4, "ADD_INFO", nullptr},
      {5, "NAME", "Stream 1"},
      {5, "VALUE", "0"},
      {4, "ADD_INFO", nullptr},
      {5, "NAME", "Stream 2"},
      {5, "VALUE", "1"},
      {4, "ADD_INFO", nullptr},
      {5, "NAME", "Stream 3"},
      {5, "VALUE", "2"},
      {4, "ADD_INFO", nullptr},
      {5, "NAME", "Stream 4"},
      {5, "VALUE", "3"},
      {2, "LENS_TYPE", nullptr},
      {3, "NAME", "Immervision Panomorph"},
      {2, "TALKCHANNELS", "1"},
      {2, "PTZPROTOCOL", nullptr},
      {3, "NAME", kModel},
      {3, "NUMTARGETS", "255"},
      {3, "NUMTOURS", "8"},
      {3, "READONLYTOURS", "0,1,2,3,4,5,6,7"},
      {3, "DEFAULTRATE", "0"},
      {3, "CANPROBE", "false"},
      {3, "CANSETSPEED", "true"},
      {3, "CANSETTOURSPEED", "false"},
      {3, "ABSAVAILABLE", "true"},
      {3, "ONSCREENDISPLAY", "false"},
      {3, "CANPROBEMOVESTATUS", "false"},
      {3, "NUMAUXES", "0"},
      {3, "ONSCREENEXIT", "false"},
      {3, "ONSCREENSELECT", "false"},
      {3, "ONSCREENEXTENDED", "false"},
      {3, "WIPERAVAILABLE", "false"},
      {3, "WASHAVAILABLE", "false"},
      {3, "IRISAVAILABLE", "true"},
      {3, "THERMALAVAILABLE", "false"},
      {3, "ZEROBASEINDEX", "0"},
      {3, "NETWORKONLY", "true"},
      {2, "CONF_TOOL", nullptr},
      {3, "NAME", "ParamSuite"},
  };
  return tree;
}

// Holds copies of the strings, so it does not depend on the libxml2 tree. Shape errors are stored
// in problem instead of being asserted during the walk, so the test can report them with the
// element's index.
struct Parsed {
  int depth;
  std::string name;
  bool leaf;
  std::string value;  // of the only attribute, "value", of a leaf
  std::string problem;
};

// A std::string must not be built from a null pointer; a missing name, version or encoding becomes
// "" and fails its comparison instead.
std::string Text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// Appends an element before descending into its children, then moves on to the next sibling, which
// yields the same order as the table.
void Walk(xmlNode* node, int depth, std::vector<Parsed>& out) {
  for (xmlNode* n = node; n; n = n->next) {
    // The document is parsed with its white space kept, so the line ends and indentation between
    // elements arrive as text nodes.
    if (n->type == XML_TEXT_NODE && xmlIsBlankNode(n)) continue;
    if (n->type != XML_ELEMENT_NODE) {
      // Comments and stray text take an entry too, so the element count no longer matches the
      // table.
      out.push_back({depth, "", false, "", "unexpected node of type " + std::to_string(n->type)});
      continue;
    }
    // A leaf has no child nodes at all. An element with a value attribute and even a single space
    // inside counts as a container and is reported for having an attribute.
    Parsed p{depth, Text(n->name), n->children == nullptr, "", ""};
    if (p.leaf) {
      xmlAttr* a = n->properties;
      if (a == nullptr || Text(a->name) != "value" || a->next != nullptr) {
        p.problem = "a leaf needs exactly the attribute value";
      } else {
        // libxml2 allocates this string and the caller frees it, so Text copies it first. An empty
        // attribute ends up as "" even if the result is null.
        xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
        p.value = Text(v);
        xmlFree(v);
      }
    } else if (n->properties != nullptr) {
      p.problem = "a container has no attributes";
    }
    out.push_back(p);
    if (!p.leaf) Walk(n->children, depth + 1, out);
  }
}

struct Model {
  int index;
  const char* file;
  const char* name;
};
// The index selects the export, the file is what its bytes must equal, and the name replaces the
// placeholder in the table.
const Model kModels[] = {{0, "capabilities_kv7.xml", "KV7"}, {1, "capabilities_rx9.xml", "RX9"}};

}  // namespace

TEST(CapabilityDocuments, BytesAsTheHostReadsThem) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.file);
    const std::string doc = ReadDocument(m.index);
    ASSERT_FALSE(doc.empty());
    EXPECT_EQ(doc, ReadSourceFile(m.file)) << "the resource is the repository's file, byte for byte";
    // With start position 0, rfind can match only at the very beginning, so this and the next
    // check are prefix tests.
    EXPECT_NE(doc.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte-order mark";
    EXPECT_EQ(doc.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n", 0), 0u);
    // The searched text is 10 characters long, 2 for CR LF and 8 for the tag, so the difference is
    // 10 only when it ends the document; one more CR LF would make it 12.
    EXPECT_EQ(doc.size() - doc.rfind("\r\n</BRAND>"), 10u) << "no line end after </BRAND>";
    for (size_t i = 0; i < doc.size(); ++i) {
      // Unsigned, so that bytes from 0x80 up do not turn negative in the range check and the
      // message.
      const unsigned char c = static_cast<unsigned char>(doc[i]);
      if (c == '\n') {
        ASSERT_TRUE(i > 0 && doc[i - 1] == '\r') << "bare LF at " << i;
      } else if (c == '\r') {
        ASSERT_TRUE(i + 1 < doc.size() && doc[i + 1] == '\n') << "bare CR at " << i;
      } else {
        ASSERT_TRUE(c == '\t' || (c >= 0x20 && c < 0x7F)) << "byte " << int(c) << " at " << i;
      }
    }
  }
}

TEST(CapabilityDocuments, EqualLengthAndOnlyTheModelNamesDiffer) {
  const std::string kv7 = ReadDocument(0);
  const std::string rx9 = ReadDocument(1);
  // Has to stop the test on failure, because the loop below indexes both texts with one counter.
  ASSERT_EQ(kv7.size(), rx9.size());
  std::vector<size_t> differ;
  for (size_t i = 0; i < kv7.size(); ++i)
    if (kv7[i] != rx9[i]) differ.push_back(i);
  // The first match is the name of the MODEL element, the second that of its PTZPROTOCOL.
  const size_t model = kv7.find("<NAME value=\"KV7\"/>");
  const size_t ptz = kv7.find("<NAME value=\"KV7\"/>", model + 1);
  ASSERT_NE(model, std::string::npos);
  ASSERT_NE(ptz, std::string::npos);
  // Subtracting 1 drops the literal's terminator, leaving 13, the distance from the opening
  // bracket to the first letter of the model name.
  const size_t at = sizeof "<NAME value=\"" - 1;
  // KV7 and RX9 differ in all three characters, so two names make exactly six differing positions.
  EXPECT_EQ(differ, (std::vector<size_t>{model + at, model + at + 1, model + at + 2, ptz + at,
                                         ptz + at + 1, ptz + at + 2}));
  EXPECT_EQ(rx9.compare(model + at, 3, "RX9"), 0);
  EXPECT_EQ(rx9.compare(ptz + at, 3, "RX9"), 0);
}

TEST(CapabilityDocuments, TreeMatchesTheTable) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.file);
    const std::string bytes = ReadDocument(m.index);
    // The file name serves only as a label in parser messages; the content comes from memory, and
    // the option forbids network access.
    xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), m.file, nullptr,
                                XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Text(doc->version), "1.0");
    EXPECT_EQ(Text(doc->encoding), "utf-8");

    // The comment, then the root and nothing else at the top.
    xmlNode* top = doc->children;
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->type, XML_COMMENT_NODE);
    EXPECT_EQ(Text(top->content), "camera1 capability description");
    ASSERT_NE(top->next, nullptr);
    EXPECT_EQ(top->next, xmlDocGetRootElement(doc));
    EXPECT_EQ(top->next->next, nullptr);

    std::vector<Parsed> parsed;
    Walk(xmlDocGetRootElement(doc), 0, parsed);
    const std::vector<Element>& expected = ExpectedTree();
    // Stops here on a different count, since the loop reads parsed at each index of the table.
    ASSERT_EQ(parsed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE("element " + std::to_string(i) + " " + expected[i].name);
      const Parsed& p = parsed[i];
      EXPECT_EQ(p.problem, "");
      EXPECT_EQ(p.depth, expected[i].depth);
      EXPECT_EQ(p.name, expected[i].name);
      EXPECT_EQ(p.leaf, expected[i].value != nullptr);
      if (expected[i].value) {
        // The comparison with kModel is one of pointers; it swaps in KV7 or RX9, so one table
        // serves both documents.
        EXPECT_EQ(p.value, expected[i].value == kModel ? m.name : expected[i].value);
      }
    }
    xmlFreeDoc(doc);
  }
}
