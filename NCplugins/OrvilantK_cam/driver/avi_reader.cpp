#include "avi_reader.h"

#include "avi_download_source.h"
#include "platform/filetime.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace velmora {

namespace {

// Step results of the file-header and chunk readers.
constexpr int kStepFailed = -1;
// Chunks and lists that are read and dropped go through a scratch of this
// size, so their size never chooses an allocation.
constexpr int kSkipPieceBytes = 16384;
constexpr int64_t kTicksPerSecond = 10000000;

// Four characters, ASCII letters compared after conversion to upper case.
bool SameIgnoringCase(const char* a, const char* b) {
  for (int i = 0; i < 4; ++i) {
    const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// The chunk kind in the third and fourth characters of a movi chunk's id,
// compared exact; the stream number in the first two is not examined.
bool IsKind(const char* id, const char* kind) { return std::memcmp(id + 2, kind, 2) == 0; }

bool IsPadding(const char* id) { return SameIgnoringCase(id, "JUNK") || SameIgnoringCase(id, "PAD "); }

bool ReadInto(AviByteSource& source, void* out, int64_t count) {
  if (count <= 0 || count > INT_MAX) return false;
  const int n = static_cast<int>(count);
  return source.Read(static_cast<char*>(out), n) == n;
}

// Reads and drops count bytes; like any read, a count of 0 fails.
bool Skip(AviByteSource& source, int64_t count) {
  if (count <= 0) return false;
  char scratch[kSkipPieceBytes];
  while (count > 0) {
    const int n = static_cast<int>(std::min<int64_t>(count, kSkipPieceBytes));
    if (source.Read(scratch, n) != n) return false;
    count -= n;
  }
  return true;
}

// A file's counts and durations may be anything: a time beyond the signed
// 64-bit range stays at its end, so that it still lies after every window.
int64_t TimeAfter(int64_t base, int64_t units, int64_t unitDuration) {
  return nc::platform::SaturatingAdd(base, nc::platform::SaturatingMul(units, unitDuration));
}

int64_t UnitDuration(uint32_t scale, uint32_t rate) {
  const int64_t product = int64_t{scale} * kTicksPerSecond;
  return rate == 0 ? product : product / rate;
}

struct ListHeader {
  char id[5] = {0, 0, 0, 0, 0};
  uint32_t size = 0;
  char type[5] = {0, 0, 0, 0, 0};  // empty for JUNK and PAD
};

// A chunk header and, except for JUNK and PAD, the four bytes behind it (a
// LIST chunk's list type, else simply its first data bytes).
bool AviReadListHeader(AviByteSource& source, ListHeader& header) {
  uint8_t bytes[8];
  if (!ReadInto(source, bytes, sizeof bytes)) return false;
  std::memcpy(header.id, bytes, 4);
  header.size = ReadU32Le(bytes + 4);
  if (IsPadding(header.id)) return true;
  return ReadInto(source, header.type, 4);
}

// Walks a stream list's data, already in memory: every sub-chunk and every
// record must lie inside it.
bool ParseStreamList(const uint8_t* data, int64_t size, AviReaderState& state) {
  bool audio = false;  // a format before any stream header counts as video
  int64_t pos = 0;
  while (pos < size) {
    if (size - pos < 8) return false;
    const char* subId = reinterpret_cast<const char*>(data + pos);
    const uint32_t subSize = ReadU32Le(data + pos + 4);
    if (static_cast<int32_t>(subSize) < 1) return false;
    if (int64_t{subSize} > size - pos - 8) return false;
    const uint8_t* sub = data + pos + 8;
    if (SameIgnoringCase(subId, "strh")) {
      if (subSize < static_cast<uint32_t>(kAviStreamHeaderBytes)) return false;
      if (std::memcmp(sub, "vids", 4) == 0) {
        AviParseVideoStreamHeader(sub, state.videoHeader);
        audio = false;
      } else if (std::memcmp(sub, "auds", 4) == 0) {
        AviParseAudioStreamHeader(sub, state.audioHeader);
        audio = true;
      } else {
        return false;
      }
    } else if (SameIgnoringCase(subId, "strf")) {
      if (audio) {
        if (subSize < static_cast<uint32_t>(kAviWaveFormatBytes)) return false;
        AviParseWaveFormat(sub, state.audioFormat);
      } else {
        if (subSize < static_cast<uint32_t>(kAviBitmapInfoBytes)) return false;
        AviParseBitmapInfo(sub, state.videoFormat);
      }
    }
    pos += 8 + int64_t{subSize};
  }
  return true;
}

// One list inside hdrl (or JUNK between them); the bytes it took with its
// 8-byte chunk header, or kStepFailed.
int64_t AviReadStreamList(AviByteSource& source, AviReaderState& state) {
  ListHeader header;
  if (!AviReadListHeader(source, header)) return kStepFailed;
  if (IsPadding(header.id)) {
    if (!Skip(source, header.size)) return kStepFailed;
    return int64_t{header.size} + 8;
  }
  if (header.size < 4) return kStepFailed;
  const int64_t dataSize = int64_t{header.size} - 4;
  if (dataSize > kAviMaxStreamListBytes) return kStepFailed;
  std::vector<uint8_t>& data = state.listData;
  data.resize(static_cast<size_t>(dataSize));
  if (!ReadInto(source, data.data(), dataSize)) return kStepFailed;
  if (!ParseStreamList(data.data(), dataSize, state)) return kStepFailed;
  return int64_t{header.size} + 8;
}

// The hdrl list (listSize: its size less its type): the first chunk is taken
// as the main header whatever its id and read as exactly 56 bytes, then the
// stream lists.
int AviReadHeaderList(AviByteSource& source, int64_t listSize, AviReaderState& state) {
  uint8_t chunk[8];
  if (!ReadInto(source, chunk, sizeof chunk)) return kStepFailed;
  const uint32_t avihSize = ReadU32Le(chunk + 4);
  uint8_t main[kAviMainHeaderBytes];
  if (!ReadInto(source, main, sizeof main)) return kStepFailed;
  AviParseMainHeader(main, state.mainHeader);
  const int64_t remaining = listSize - avihSize - 8;
  for (int64_t sum = 0; sum < remaining;) {
    const int64_t taken = AviReadStreamList(source, state);
    if (taken < 0) return kStepFailed;
    sum += taken;
  }
  return 0;
}

// The RIFF header and the top-level chunks up to movi.
int AviReadHeader(AviByteSource& source, AviReaderState& state) {
  ListHeader riff;
  if (!AviReadListHeader(source, riff)) return kStepFailed;
  if (!SameIgnoringCase(riff.id, "RIFF") || !SameIgnoringCase(riff.type, "AVI ")) {
    return kStepFailed;
  }
  const int64_t remaining = int64_t{riff.size} - 4;
  if (remaining <= 0) return kStepFailed;
  for (int64_t sum = 0; sum < remaining;) {
    ListHeader header;
    if (!AviReadListHeader(source, header)) return kStepFailed;
    const int64_t size = header.size;
    if (IsPadding(header.id)) {
      if (!Skip(source, size)) return kStepFailed;
      sum += size;
    } else if (SameIgnoringCase(header.type, "INFO")) {
      if (size < 4 || !Skip(source, size - 4)) return kStepFailed;
      sum += size - 4;
    } else if (SameIgnoringCase(header.type, "hdrl")) {
      // An hdrl list too small to hold its own type would add nothing to the
      // sum and let the loop run on for ever.
      if (size < 4 || AviReadHeaderList(source, size - 4, state) != 0) return kStepFailed;
      sum += size;
    } else if (SameIgnoringCase(header.type, "movi")) {
      state.moviSize = size - 4;
      const bool known = SameIgnoringCase(state.videoHeader.fccHandler, "H264") ||
                         SameIgnoringCase(state.videoHeader.fccHandler, "MJPG");
      return known ? 0 : kStepFailed;
    } else {
      if (size < 4 || !Skip(source, size - 4)) return kStepFailed;
      sum += size - 4;
    }
  }
  return kStepFailed;
}

bool AcceptedAudioTag(uint32_t tag) {
  static constexpr uint32_t kTags[] = {0, 1, 2, 6, 7, 49, 100, 133};
  return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

// The NAL type of a video chunk from its first 5 bytes: behind a four-byte
// start code the type bits, else the fifth byte as it is.
int32_t NalTypeOf(const uint8_t* data) {
  static constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
  return std::memcmp(data, kStartCode, 4) == 0 ? (data[4] & 0x1F) : data[4];
}

// One chunk of movi: 1 more follow, 0 it was the last (or none was left),
// kStepFailed.
int AviReadChunk(AviByteSource& source, AviReaderState& state) {
  state.videoFrameDuration = UnitDuration(state.videoHeader.scale, state.videoHeader.rate);
  state.audioUnitDuration = UnitDuration(state.audioHeader.scale, state.audioHeader.rate);
  if (state.moviPos >= state.moviSize) return 0;

  uint8_t header[8];
  if (!ReadInto(source, header, sizeof header)) return kStepFailed;
  const uint32_t size = ReadU32Le(header + 4);
  if (size > static_cast<uint32_t>(kAviMaxChunkBytes)) return kStepFailed;
  state.chunkKind = 0;
  state.chunkTime = 0;
  state.nalType = 0;
  std::memcpy(state.chunkId, header, 4);
  state.chunkId[4] = '\0';
  state.chunkSize = static_cast<int32_t>(size);

  if (IsKind(state.chunkId, "db") || IsKind(state.chunkId, "dc")) {
    const int64_t time = TimeAfter(state.baseTime, state.videoChunkCount, state.videoFrameDuration);
    // A video chunk too short to begin an NAL unit (an empty chunk for a
    // dropped frame) is passed over, but keeps its frame's place in time.
    ++state.videoChunkCount;
    if (size < 5) {
      if (size > 0 && !Skip(source, size)) return kStepFailed;
    } else {
      state.chunkData.resize(size);
      if (!ReadInto(source, state.chunkData.data(), size)) return kStepFailed;
      state.nalType = NalTypeOf(state.chunkData.data());
      state.chunkTime = time;
      state.chunkKind = 1;
    }
  } else if (IsKind(state.chunkId, "wb")) {
    if (size == 0) return kStepFailed;
    state.chunkTime = TimeAfter(state.baseTime, state.audioByteCount, state.audioUnitDuration);
    state.chunkData.resize(size);
    if (!ReadInto(source, state.chunkData.data(), size)) return kStepFailed;
    state.chunkKind = 2;
    ++state.audioChunkCount;
    state.audioByteCount += size;
  } else if (!Skip(source, size)) {
    return kStepFailed;
  }

  state.moviPos += 8 + int64_t{size};
  return state.moviPos < state.moviSize ? 1 : 0;
}

// The file header's bytes through this source: a read that would take them
// past kAviMaxHeaderBytes fails, and the header with it.
class HeaderBoundSource : public AviByteSource {
 public:
  explicit HeaderBoundSource(AviByteSource& source) : source_(source) {}
  int Read(char* out, int count) override {
    if (count <= 0 || count > kAviMaxHeaderBytes - taken_) return -1;
    taken_ += count;
    return source_.Read(out, count);
  }

 private:
  AviByteSource& source_;
  int64_t taken_ = 0;
};

int ReadNext(AviByteSource& source, AviReaderState& state) {
  if (state.moviSize == 0) {
    state.videoChunkCount = 0;
    state.audioChunkCount = 0;
    state.audioByteCount = 0;
    state.moviPos = 0;
    HeaderBoundSource header(source);
    if (AviReadHeader(header, state) != 0) return kAviRefused;
    if (!AcceptedAudioTag(state.audioFormat.formatTag)) return kAviRefused;
    // movi of size 4 holds no chunk; one below 4 cannot even hold its type.
    if (state.moviSize <= 0) return kAviError;
  }
  switch (AviReadChunk(source, state)) {
    case 1:
      return kAviChunkMore;
    case 0:
      return kAviChunkLast;
    default:
      return kAviError;
  }
}

}  // namespace

int AviReadNext(AviByteSource& source, AviReaderState& state) {
  try {
    return ReadNext(source, state);
  } catch (const std::bad_alloc&) {
    // Only the chunk buffer allocates, at most the chunk limit.
    return kAviError;
  }
}

int AviReadNext(int* socket, const char* url, const char* user, const char* password,
                AviReaderState& state, const AviReadInterrupted* interrupted) {
  AviDownloadSource source(socket, url, user, password, state, kAviReadTotalMs, interrupted);
  return AviReadNext(source, state);
}

void AviReaderReset(AviReaderState& state) {
  state.moviSize = 0;
  state.moviPos = 0;
  state.chunkKind = 0;
  std::memset(state.chunkId, 0, sizeof state.chunkId);
  state.chunkTime = 0;
  state.nalType = 0;
  state.chunkSize = 0;
  state.mainHeader = AviMainHeader();
  state.videoHeader = AviStreamHeader();
  state.audioHeader = AviStreamHeader();
  state.videoFormat = AviVideoFormat();
  state.audioFormat = AviAudioFormat();
  state.bodyBytes.clear();
  state.bodyBytesTaken = 0;
}

void AviReaderTakeBodyBytes(AviReaderState& state, const char* data, int count) {
  state.bodyBytes.assign(data, data + std::max(count, 0));
  state.bodyBytesTaken = 0;
}

}  // namespace velmora
