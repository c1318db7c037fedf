/*
 * Turns a source recording into the pieces of a camera-style file and then edits those pieces into
 * odd variants chosen by name. CameraForm comes first; ApplyVariant looks the name up in one
 * static table of functions, and each function works in place on the AviFile. Many of them depend
 * on the layout CameraForm leaves behind: an avih of 56 bytes, nothing but strl lists in
 * hdrlItems, and a flat movi.
 */
#include "aviwriter/camera_form.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

namespace aviwriter {

namespace {

// A 16-byte PCM format block ends before the two-byte cbSize; 18 bytes include it.
constexpr size_t kWaveFormatExBytes = 18;
// The fourth video chunk of the truncated variant is cut in its middle.
constexpr size_t kTruncatedChunk = 7;

// The list type takes bytes 0 to 3 and the first chunk's header bytes 4 to 11, so the stream type
// is at 12. This holds only while strh is the first part of the list.
bool IsAudioList(const Piece& strl) {
  return strl.id == "LIST" && strl.data.size() >= 16 && std::memcmp(strl.data.data(), "strl", 4) == 0 &&
         std::memcmp(strl.data.data() + 12, "auds", 4) == 0;
}

// The sub-chunk of a strl list with that id, as an offset into its data.
size_t FindPart(const Piece& strl, const char* id) {
  size_t pos = 4;
  while (pos + 8 <= strl.data.size()) {
    const uint8_t* p = strl.data.data() + pos;
    const uint32_t size = p[4] | (p[5] << 8) | (p[6] << 16) | (uint32_t{p[7]} << 24);
    if (std::memcmp(p, id, 4) == 0) return pos + 8;
    // No pad byte is skipped, since the parts are stored unpadded: a 56-byte part at 4 puts the
    // next header at 68.
    pos += 8 + size;
  }
  return std::string::npos;
}

// With audio false, the first LIST that is not an audio one counts as video. The pointer goes into
// hdrlItems, so inserting or erasing there makes it stale.
Piece* StreamOfKind(AviFile* file, bool audio) {
  for (Piece& piece : file->hdrlItems) {
    if (piece.id == "LIST" && IsAudioList(piece) == audio) return &piece;
  }
  return nullptr;
}

// Replaces bytes without resizing, so offset plus length must stay inside the part. A missing part
// leaves the list as it was.
void Overwrite(Piece* strl, const char* partId, size_t offset, const std::string& bytes) {
  const size_t at = FindPart(*strl, partId);
  if (at == std::string::npos) return;
  std::copy(bytes.begin(), bytes.end(), strl->data.begin() + static_cast<long>(at + offset));
}

// The code stands twice in a video stream, as the handler in strh and as the compression in strf,
// and both must agree. It has to be four characters long to fit its fields.
void SetHandler(AviFile* file, const std::string& handler) {
  Piece* video = StreamOfKind(file, false);
  Overwrite(video, "strh", 4, handler);
  Overwrite(video, "strf", 16, handler);
}

Piece Filled(const std::string& id, size_t size, uint8_t value) {
  return {id, Bytes(size, value)};
}

// A LIST of that type holding one chunk of 8 bytes: size 20 in all.
Piece SmallList(const std::string& type) {
  // The list size adds up as 4 for the type, 8 for the chunk header and 8 for the data.
  return List(type, {Piece{"ISFT", Bytes{'c', 'a', 'm', 'e', 'r', 'a', ' ', 0}}});
}

void AppendToVideoList(AviFile* file, const std::vector<Piece>& parts) {
  Piece* video = StreamOfKind(file, false);
  for (const Piece& part : parts) AppendPiece(video->data, part);
}

bool IsVideoChunk(const Piece& chunk) {
  const std::string kind = chunk.id.substr(2);
  return kind == "dc" || kind == "db";
}

using Change = std::function<void(AviFile*, size_t*)>;

const std::map<std::string, Change>& Variants() {
  static const std::map<std::string, Change> variants = {
      {"plain", [](AviFile*, size_t*) {}},
      {"lower_case", [](AviFile* f, size_t*) {
         f->riffId = "riff";
         f->formType = "avi ";
       }},
      {"rifx", [](AviFile* f, size_t*) { f->riffId = "RIFX"; }},
      // JUNK of 12 data bytes, an INFO list and another list of size 20.
      {"top_chunks", [](AviFile* f, size_t*) {
         f->beforeMovi = {Filled("JUNK", 12, 0), SmallList("INFO"), SmallList("ncdt")};
       }},
      {"junk_between_strl", [](AviFile* f, size_t*) {
         f->hdrlItems.insert(f->hdrlItems.begin() + 1, Filled("JUNK", 10, 0));
       }},
      {"strd_strn", [](AviFile* f, size_t*) {
         AppendToVideoList(f, {Filled("strd", 6, 0x5A),
                               Piece{"strn", Bytes{'c', 'a', 'm', 'e', 'r', 'a', ' ', '1', 0}}});
       }},
      // Chunks 3 to 5 and 9 to 10 inside rec lists.
      {"rec_lists", [](AviFile* f, size_t*) {
         // Builds the new order aside, so that the iterators into the old movi hold until the
         // final assignment. The source needs at least 11 chunks.
         std::vector<Piece> movi(f->movi.begin(), f->movi.begin() + 3);
         movi.push_back(List("rec ", {f->movi.begin() + 3, f->movi.begin() + 6}));
         movi.insert(movi.end(), f->movi.begin() + 6, f->movi.begin() + 9);
         movi.push_back(List("rec ", {f->movi.begin() + 9, f->movi.begin() + 11}));
         movi.insert(movi.end(), f->movi.begin() + 11, f->movi.end());
         f->movi = movi;
       }},
      // A 64-byte avih whose last 8 bytes are read as a JUNK header over the
      // 4 bytes that follow it.
      {"avih_64", [](AviFile* f, size_t*) {
         Bytes& avih = f->mainHeader.data;
         // Fixes the start of the false header at 56, so the total is 56 + 4 + 4 = 64.
         avih.resize(56);
         PutFourCc(avih, "JUNK");
         PutU32(avih, 4);
         f->hdrlItems.insert(f->hdrlItems.begin(), Piece{"", Bytes(4, 'x')});
       }},
      {"handler_xvid", [](AviFile* f, size_t*) { SetHandler(f, "XVID"); }},
      {"handler_lower", [](AviFile* f, size_t*) { SetHandler(f, "h264"); }},
      {"audio_only", [](AviFile* f, size_t*) {
         f->hdrlItems.erase(std::remove_if(f->hdrlItems.begin(), f->hdrlItems.end(),
                                           [](const Piece& p) { return !IsAudioList(p); }),
                            f->hdrlItems.end());
         f->movi.erase(std::remove_if(f->movi.begin(), f->movi.end(), IsVideoChunk), f->movi.end());
       }},
      {"audio_tag_55", [](AviFile* f, size_t*) {
         // The explicit length keeps the zero byte, which would otherwise end the string after one
         // character.
         Overwrite(StreamOfKind(f, true), "strf", 0, std::string("\x55\x00", 2));
       }},
      {"empty_movi", [](AviFile* f, size_t*) { f->movi.clear(); }},
      // Empty and too-short video chunks for dropped frames.
      {"empty_video", [](AviFile* f, size_t*) {
         // The later position goes first, so that both indexes count in the original order; the
         // second insertion then moves this chunk from 5 to 6.
         f->movi.insert(f->movi.begin() + 5, Filled("00dc", 3, 0));
         f->movi.insert(f->movi.begin() + 2, Filled("00dc", 0, 0));
       }},
      {"truncated", [](AviFile* f, size_t* cutAt) {
         // Writes the file once only to learn where its chunks land. The pieces stay unchanged and
         // only the length is reported: offset 1000 and size 300 give 1150. With fewer than eight
         // chunks at() throws.
         std::vector<WrittenChunk> chunks;
         Write(*f, &chunks);
         const WrittenChunk& cut = chunks.at(kTruncatedChunk);
         *cutAt = cut.offset + cut.size / 2;
       }},
  };
  return variants;
}

}  // namespace

AviFile CameraForm(const SourceAvi& source) {
  AviFile file;
  // Needs 56 bytes in the source header, which ReadPaddedAvi has checked when it returns true.
  file.mainHeader = {"avih", Bytes(source.mainHeader.data.begin(),
                                   source.mainHeader.data.begin() + 56)};
  for (const std::vector<Piece>& parts : source.streams) {
    std::vector<Piece> kept = parts;
    const bool audio = !kept.empty() && kept[0].data.size() >= 4 &&
                       std::memcmp(kept[0].data.data(), "auds", 4) == 0;
    for (Piece& part : kept) {
      // A 16-byte format grows to 18 with a zero cbSize; longer ones keep their extra bytes.
      if (audio && part.id == "strf" && part.data.size() < kWaveFormatExBytes) {
        part.data.resize(kWaveFormatExBytes, 0);
      }
    }
    file.hdrlItems.push_back(StreamList(kept));
  }
  file.movi = source.movi;
  return file;
}

const std::vector<std::string>& VariantNames() {
  // Built once from the map, so the names come in sorted order, not in the order of the table.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const auto& entry : Variants()) all.push_back(entry.first);
    return all;
  }();
  return names;
}

bool ApplyVariant(const std::string& name, AviFile* file, size_t* cutAt) {
  *cutAt = 0;
  const auto it = Variants().find(name);
  // An unknown name leaves the file untouched and cutAt at 0.
  if (it == Variants().end()) return false;
  it->second(file, cutAt);
  return true;
}

}  // namespace aviwriter
