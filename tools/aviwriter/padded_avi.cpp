/*
 * Splits an AVI file held in memory into owned copies of its main header, stream parts and data
 * chunks. ReadPaddedAvi walks the top level with Chunks and gives the hdrl and movi bodies to
 * ReadHdrl and ReadMovi, which split them the same way. Until ToPiece copies the data, everything
 * points into the caller's buffer. Streams and chunks are appended to *out, so it should start
 * empty, and a failure can leave it partly filled.
 */
#include "aviwriter/padded_avi.h"

#include <algorithm>
#include <cstring>

namespace aviwriter {

namespace {

struct Span {
  const uint8_t* data;
  size_t size;
};

uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

struct Raw {
  std::string id;
  Span data;
};

// The chunks of a span, each followed by its pad byte when its size is odd.
bool Chunks(Span span, std::vector<Raw>* out, std::string* error) {
  size_t pos = 0;
  while (pos + 8 <= span.size) {
    const uint32_t size = U32(span.data + pos + 4);
    // Subtracting from the span size cannot wrap, as the loop condition has left room for the 8
    // header bytes.
    if (size > span.size - pos - 8) {
      *error = "chunk runs past its list";
      return false;
    }
    out->push_back({std::string(reinterpret_cast<const char*>(span.data + pos), 4),
                    {span.data + pos + 8, size}});
    // A chunk of size 5 at 0 puts the next one at 14. A pad byte missing at the very end just ends
    // the loop.
    pos += 8 + size + (size & 1);
  }
  return true;
}

bool IsList(const Raw& raw, const char* type) {
  return raw.id == "LIST" && raw.data.size >= 4 && std::memcmp(raw.data.data, type, 4) == 0;
}

// Call only after IsList, which makes sure the four type bytes exist.
Span ListBody(const Raw& raw) { return {raw.data.data + 4, raw.data.size - 4}; }

Piece ToPiece(const Raw& raw) {
  return {raw.id, Bytes(raw.data.data, raw.data.data + raw.data.size)};
}

bool IsStreamData(const std::string& id) {
  const std::string kind = id.substr(2);
  return kind == "dc" || kind == "db" || kind == "wb";
}

bool ReadMovi(Span body, SourceAvi* out, std::string* error) {
  std::vector<Raw> chunks;
  if (!Chunks(body, &chunks, error)) return false;
  for (const Raw& chunk : chunks) {
    if (IsList(chunk, "rec ")) {
      // Recursing in place keeps the chunks of a rec list in file order among their neighbours.
      if (!ReadMovi(ListBody(chunk), out, error)) return false;
    } else if (IsStreamData(chunk.id)) {
      out->movi.push_back(ToPiece(chunk));
    }
  }
  return true;
}

bool ReadHdrl(Span body, SourceAvi* out, std::string* error) {
  std::vector<Raw> chunks;
  if (!Chunks(body, &chunks, error)) return false;
  for (const Raw& chunk : chunks) {
    if (chunk.id == "avih") {
      out->mainHeader = ToPiece(chunk);
    } else if (IsList(chunk, "strl")) {
      std::vector<Raw> parts;
      if (!Chunks(ListBody(chunk), &parts, error)) return false;
      // Added before its parts are looked at, so a list without strh or strf still keeps its
      // stream number.
      out->streams.emplace_back();
      for (const Raw& part : parts) {
        if (part.id == "strh" || part.id == "strf") out->streams.back().push_back(ToPiece(part));
      }
    }
  }
  return true;
}

}  // namespace

bool ReadPaddedAvi(const Bytes& file, SourceAvi* out, std::string* error) {
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.data() + 8, "AVI ", 4) != 0) {
    *error = "not a RIFF AVI file";
    return false;
  }
  const size_t riffEnd = std::min<size_t>(file.size(), size_t{U32(file.data() + 4)} + 8);
  std::vector<Raw> top;
  if (!Chunks({file.data() + 12, riffEnd - 12}, &top, error)) return false;
  bool sawMovi = false;
  for (const Raw& chunk : top) {
    if (IsList(chunk, "hdrl") && !ReadHdrl(ListBody(chunk), out, error)) return false;
    if (IsList(chunk, "movi")) {
      if (!ReadMovi(ListBody(chunk), out, error)) return false;
      sawMovi = true;
    }
  }
  // CameraForm copies 56 header bytes without checking, so a shorter header has to fail here.
  if (out->mainHeader.data.size() < 56 || out->streams.empty() || !sawMovi) {
    *error = "no main header, stream list or movi list";
    return false;
  }
  return true;
}

}  // namespace aviwriter
