// The AVI reader over arbitrary file bytes from memory, through the same
// steps as the download.  Besides reads outside the bytes (the sanitizers'
// part) and allocations above the chunk limit (the run's malloc limit), every
// chunk it reports must be whole: within the limit, and for audio and video
// exactly its size in chunkData.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "avi_byte_source.h"
#include "avi_reader.h"

namespace {

// More calls than any input of the run can hold chunks (each takes 8 bytes).
constexpr int kMaxCalls = 1 << 20;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::AviMemorySource source(data, size);
  AviReaderState state;
  for (int call = 0; call < kMaxCalls; ++call) {
    const int result = velmora::AviReadNext(source, state);
    Check(result >= velmora::kAviChunkMore && result <= velmora::kAviRefused);
    if (result >= velmora::kAviError) break;
    Check(state.chunkSize >= 0 && state.chunkSize <= velmora::kAviMaxChunkBytes);
    if (state.chunkKind != 0) {
      Check(state.chunkData.size() == static_cast<size_t>(state.chunkSize));
    }
    if (state.chunkKind == 1) Check(state.chunkSize >= 5);
    Check(source.position() <= size);
    if (result == velmora::kAviChunkLast) break;
  }
  return 0;
}
