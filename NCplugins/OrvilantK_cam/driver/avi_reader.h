// The AVI stream reader of the recording download: reads the file while it
// arrives, strictly forward, one chunk at a time into the AviReaderState.
//
// Use, per file:
//   AviReaderReset(state); state.baseTime = <the recording's start>;
//   AviReaderTakeBodyBytes(state, <body bytes read with the reply header>);
//   then AviReadNext(...) until it answers anything but 0.
// The first call reads the file header (RIFF, hdrl with the main header and
// the stream lists, up to movi); every call then reads one chunk of movi and
// describes it in the state (chunkKind, chunkTime, nalType, chunkSize,
// chunkData).
#pragma once

#include "avi_byte_source.h"
#include "avi_download_source.h"
#include "avi_reader_state.h"

#include <cstdint>

namespace velmora {

// Results of AviReadNext.
constexpr int kAviChunkMore = 0;  // a chunk was read and more follow
constexpr int kAviChunkLast = 1;  // a chunk was read and it was the file's last
constexpr int kAviError = 2;      // a read failed, an empty movi, a chunk too large
constexpr int kAviRefused = 3;    // the file is not accepted (header, streams, codecs)

// Largest chunk data the reader holds; larger chunks are refused with 2.
constexpr int32_t kAviMaxChunkBytes = 5242880;
// Most bytes of a file header, movi's list header included: a recording of
// the camera has a few KiB there; more is refused with 3.
constexpr int64_t kAviMaxHeaderBytes = 1048576;
// Largest data of one stream list inside hdrl (the file must not choose an
// allocation of the worker); a larger one is refused with 3.
constexpr int32_t kAviMaxStreamListBytes = 65536;

// Over the download connection: the state's body bytes first, then the
// connection (see avi_download_source.h); interrupted, when given, ends a
// read that it answers true for (the result is then 2 or 3).
int AviReadNext(int* socket, const char* url, const char* user, const char* password,
                AviReaderState& state, const AviReadInterrupted* interrupted = nullptr);
// Over any byte source; the same steps.
int AviReadNext(AviByteSource& source, AviReaderState& state);

// Prepares the state for the next file: movi position and size, the chunk
// description, the main header, stream headers and formats and the body
// bytes become 0 (strings empty).  baseTime, chunkData (contents and
// storage), the durations and the counters are left.
void AviReaderReset(AviReaderState& state);

// Hands over the body bytes that came with the HTTP reply header: the reader
// takes them, in order, before any byte of the connection.  Replaces bytes
// handed over before and not yet taken.
void AviReaderTakeBodyBytes(AviReaderState& state, const char* data, int count);

}  // namespace velmora
