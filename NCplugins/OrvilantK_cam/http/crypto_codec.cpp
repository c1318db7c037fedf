/*
 * Wraps OpenSSL's EVP digest and Base64 routines as stateless functions that take and return
 * strings.
 */
#include "http/crypto_codec.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

namespace nc::http {

std::string Md5Hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLength = 0;
  if (EVP_Digest(data.data(), data.size(), md, &mdLength, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 digest unavailable");
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(mdLength * 2);
  for (unsigned int i = 0; i < mdLength; ++i) {
    // High half first: byte 0xa5 becomes "a5".
    hex.push_back(kHex[md[i] >> 4]);
    hex.push_back(kHex[md[i] & 0x0f]);
  }
  return hex;
}

std::string Base64Encode(const std::string& data) {
  // Each started group of three bytes needs four characters, plus one for the closing 0 byte: 32
  // bytes need 4 * 11 + 1 = 45.
  std::vector<unsigned char> out(4 * ((data.size() + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<int>(data.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace nc::http
