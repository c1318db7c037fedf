// The AVI test recordings (tests/driver/data/avi/, made by
// tools/avi_fixtures/make_fixtures.sh) with their chunk lists, and the
// reader run over a whole file.
#pragma once

#include "avi_byte_source.h"
#include "avi_reader.h"
#include "avi_reader_state.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace avitest {

using Bytes = std::vector<uint8_t>;

// One line of a fixture's chunk list: a movi chunk as the writer put it.
struct ListedChunk {
  std::string id;
  uint32_t size = 0;
  size_t offset = 0;  // of its data in the file
};

inline std::string FixturePath(const std::string& name) {
  return std::string(NC_SOURCE_DIR) + "/tests/driver/data/avi/" + name;
}

inline Bytes LoadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name + ".avi"), std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<ListedChunk> LoadChunkList(const std::string& name) {
  std::ifstream in(FixturePath(name + ".chunks"));
  std::vector<ListedChunk> chunks;
  ListedChunk chunk;
  while (in >> chunk.id >> chunk.size >> chunk.offset) chunks.push_back(chunk);
  return chunks;
}

// What one AviReadNext gave.
struct ReadChunk {
  int result = -1;
  int32_t kind = 0;
  std::string id;
  int64_t time = 0;
  int32_t nalType = 0;
  int32_t size = 0;
  Bytes data;  // chunkData when kind is 1 or 2
};

// Calls AviReadNext until it answers anything but 0 (at most maxCalls times).
template <typename ReadNext>
std::vector<ReadChunk> ReadAll(AviReaderState& state, ReadNext readNext, size_t maxCalls = 10000) {
  std::vector<ReadChunk> out;
  for (size_t i = 0; i < maxCalls; ++i) {
    ReadChunk chunk;
    chunk.result = readNext();
    if (chunk.result == velmora::kAviChunkMore || chunk.result == velmora::kAviChunkLast) {
      chunk.kind = state.chunkKind;
      chunk.id = state.chunkId;
      chunk.time = state.chunkTime;
      chunk.nalType = state.nalType;
      chunk.size = state.chunkSize;
      if (chunk.kind != 0) {
        chunk.data.assign(state.chunkData.begin(), state.chunkData.begin() + state.chunkSize);
      }
    }
    out.push_back(chunk);
    if (chunk.result != velmora::kAviChunkMore) break;
  }
  return out;
}

inline std::vector<ReadChunk> ReadAllFromMemory(const Bytes& file, AviReaderState& state) {
  velmora::AviMemorySource source(file.data(), file.size());
  return ReadAll(state, [&] { return velmora::AviReadNext(source, state); });
}

}  // namespace avitest
