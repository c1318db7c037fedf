// MD5 and Base64 for checking what a client sends, kept apart from the
// client's own code so that the check does not share its mistakes.
#pragma once

#include <string>

namespace camsim {

std::string Md5HexOf(const std::string& data);
std::string Base64Of(const std::string& data);

}  // namespace camsim
