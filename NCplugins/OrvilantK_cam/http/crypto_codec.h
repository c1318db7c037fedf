// MD5 and Base64 as the HTTP authorization schemes use them.
#pragma once

#include <string>

namespace nc::http {

// MD5 of the bytes as 32 lowercase hexadecimal digits.
std::string Md5Hex(const std::string& data);

// Standard Base64 (RFC 4648 alphabet, "=" padding), no line breaks.
std::string Base64Encode(const std::string& data);

}  // namespace nc::http
