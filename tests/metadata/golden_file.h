// Reads a golden document of tests/metadata/data byte for byte.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

inline std::string ReadGolden(const std::string& name) {
  std::ifstream in(std::string(NC_SOURCE_DIR) + "/tests/metadata/data/" + name, std::ios::binary);
  if (!in) return "<missing golden " + name + ">";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
