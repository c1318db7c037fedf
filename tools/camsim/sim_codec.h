// MD5 and Base64 for checking what a client sends, kept apart from the
// client's own code so that the check does not share its mistakes.
#pragma once

#include <cstddef>
#include <string>

namespace camsim {

std::string Md5HexOf(const std::string& data);

// MD5 of bytes that arrive piece by piece, none of them kept.
class Md5Stream {
 public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(const Md5Stream&) = delete;
  Md5Stream& operator=(const Md5Stream&) = delete;
  void Add(const void* data, size_t size);
  // 32 lowercase hexadecimal digits of everything added; once.
  std::string Hex();

 private:
  void* ctx_;
};
std::string Base64Of(const std::string& data);

}  // namespace camsim
