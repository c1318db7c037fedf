// The maker's model list: a CSV text of ten columns, one row per
// (modelno, sub_modelno) pair, read once at start-up and looked up for every
// device reply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zamp {

struct ModelEntry {
  uint16_t modelno = 0;
  std::string model;
  uint16_t sub_modelno = 0;
  std::string sub_model;
  std::string vxr_model;
  std::string device_class;
  std::string setup_page;
  bool setup_is_https = false;
  bool proxy_has_2_port = false;
  bool set_blink = false;
};

using ModelTable = std::vector<ModelEntry>;

// Replaces `fields` with the fields of one line (quoting accepted).
void split_csv_line(const std::string& line, std::vector<std::string>& fields);

// The rows of a table text; the column-name line and lines of fewer than ten
// fields add no row, and a last line without a line feed is not read.
ModelTable load_model_table(const std::string& csv_text);

// The first row with both numbers: its texts, flags and device class
// (position among the eight class names, 0 when none).  Without such a row
// returns false and leaves every output as it was.
bool find_model(const ModelTable& table, uint16_t modelno, uint16_t sub_modelno, std::string* sub_model,
                std::string* setup_page, bool* setup_is_https, bool* proxy_has_2_port,
                uint32_t* class_index, bool* set_blink);

}  // namespace zamp
