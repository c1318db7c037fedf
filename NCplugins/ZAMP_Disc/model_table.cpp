/*
 * Parses the model list and answers lookups in it. load_model_table cuts the text at line feeds,
 * has split_csv_line separate the fields and converts the columns by position, so the column order
 * is fixed. find_model then scans the rows in file order and translates the class name into its
 * index at each successful lookup.
 */
#include "model_table.h"

#include <cstdlib>

#include "NCCommon.h"

namespace zamp {
namespace {

constexpr std::size_t kColumns = 10;
const char kColumnNamesStart[] = "modelno,";

// Base 16, optional blanks and 0x prefix, stops at the first non-digit; no
// digits give 0.  Kept to the low 16 bits.
uint16_t HexField(const std::string& field) {
  const char* p = field.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  // p[1] is read only after a '0', so it is at worst the terminator. "0x1F" and "1f" both give 31,
  // and "12345" keeps 0x2345.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  uint32_t value = 0;
  for (;; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else break;
    value = (value << 4) | static_cast<uint32_t>(d);  // wraps harmlessly; only 16 bits are kept
  }
  return static_cast<uint16_t>(value);
}

uint32_t ClassIndexOf(const std::string& name) {
  for (uint32_t i = 0; i < 8; ++i) {
    if (name == NC_DeviceClassName[i]) return i;
  }
  return DC_UNKNOWN;
}

}  // namespace

// Quotes open a field only at its start, and a doubled quote inside stands for one: a,"b,""c""",d
// gives the fields a, then b,"c", then d. An empty line gives one empty field.
void split_csv_line(const std::string& line, std::vector<std::string>& fields) {
  fields.clear();
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size() && line[i] != '\0'; ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < line.size() && line[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
    } else if (c == '"' && field.empty()) {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(field);
      // A line's carriage return ends the scan, so with CRLF text the tenth field stays "TRUE" and
      // still compares equal in load_model_table.
      field.clear();
    } else if (c == '\r' || c == '\n') {
      break;
    } else {
      field += c;
    }
  }
  fields.push_back(field);
}

ModelTable load_model_table(const std::string& csv_text) {
  ModelTable table;
  std::vector<std::string> fields;
  std::size_t start = 0;
  bool first = true;
  // Lines are cut before quotes are looked at, so a quoted field cannot span two lines.
  for (std::size_t lf; (lf = csv_text.find('\n', start)) != std::string::npos; start = lf + 1) {
    const std::string line = csv_text.substr(start, lf - start);
    // The column-name line would read as a row for (0, 0); it is not one.
    const bool columnNames = first && line.compare(0, sizeof kColumnNamesStart - 1, kColumnNamesStart) == 0;
    first = false;
    if (columnNames) continue;
    split_csv_line(line, fields);
    if (fields.size() < kColumns) continue;
    ModelEntry e;
    e.modelno = HexField(fields[0]);
    e.model = fields[1];
    e.sub_modelno = HexField(fields[2]);
    e.sub_model = fields[3];
    e.vxr_model = fields[4];
    e.device_class = fields[5];
    e.setup_page = fields[6];
    // Flags are true only for the exact text "TRUE"; "true" or a padded value reads as false.
    e.setup_is_https = fields[7] == "TRUE";
    e.proxy_has_2_port = fields[8] == "TRUE";
    e.set_blink = fields[9] == "TRUE";
    table.push_back(std::move(e));
  }
  return table;
}

bool find_model(const ModelTable& table, uint16_t modelno, uint16_t sub_modelno, std::string* sub_model,
                std::string* setup_page, bool* setup_is_https, bool* proxy_has_2_port,
                uint32_t* class_index, bool* set_blink) {
  // With duplicate pairs the earliest row wins. The output pointers are written without a null
  // check on a match.
  for (const ModelEntry& e : table) {
    if (e.modelno != modelno || e.sub_modelno != sub_modelno) continue;
    *sub_model = e.sub_model;
    *setup_page = e.setup_page;
    *setup_is_https = e.setup_is_https;
    *proxy_has_2_port = e.proxy_has_2_port;
    *set_blink = e.set_blink;
    *class_index = ClassIndexOf(e.device_class);
    return true;
  }
  return false;
}

}  // namespace zamp
