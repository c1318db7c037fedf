// Where the AVI reader takes its bytes from: strictly forward, exactly as
// many as it asks for.  The download from the camera is one form
// (avi_download_source.h); bytes already in memory are the other, so the
// same parsing code runs over both.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

class AviByteSource {
 public:
  virtual ~AviByteSource() = default;
  // Stores exactly count bytes at out and returns count; -1 when they cannot
  // all be had (the source ended or failed) or count is not positive.  After
  // -1 the position in the source is undefined.
  virtual int Read(char* out, int count) = 0;
};

// Bytes in memory that the caller keeps alive while the source is used.
class AviMemorySource : public AviByteSource {
 public:
  AviMemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int Read(char* out, int count) override;
  size_t position() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace velmora
