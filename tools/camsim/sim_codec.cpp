/*
 * Turns bytes into text with OpenSSL: MD5 as hexadecimal digits, and Base64. An Md5Stream holds
 * one digest context from construction to destruction; Add feeds it any number of times and Hex
 * finishes it, so Hex comes last. Md5HexOf runs that sequence over one string.
 */
#include "camsim/sim_codec.h"

#include <openssl/evp.h>

#include <cstdio>

namespace camsim {

std::string Md5HexOf(const std::string& data) {
  Md5Stream md5;
  md5.Add(data.data(), data.size());
  return md5.Hex();
}

Md5Stream::Md5Stream() : ctx_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_md5(), nullptr);
}

Md5Stream::~Md5Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Md5Stream::Add(const void* data, size_t size) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, size);
}

std::string Md5Stream::Hex() {
  unsigned char md[16];
  unsigned int n = sizeof md;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), md, &n);
  char hex[33] = {};
  // Each call writes two digits and a zero that the next call overwrites; the last zero lands in
  // hex[32].
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", md[i]);
  return hex;
}

std::string Base64Of(const std::string& data) {
  // EVP_EncodeBlock also writes a terminating zero, hence the extra byte: 4 input bytes give 8
  // characters in 9 bytes of room, and the resize drops the zero.
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<int>(data.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

}  // namespace camsim
