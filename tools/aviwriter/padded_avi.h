// Reads an AVI file as ffmpeg writes it (a pad byte behind every chunk of
// odd size) into the pieces the camera-form writer takes.
#pragma once

#include "aviwriter/avi_writer.h"

#include <string>
#include <vector>

namespace aviwriter {

struct SourceAvi {
  Piece mainHeader;
  std::vector<std::vector<Piece>> streams;  // the sub-chunks of each strl list, in order
  std::vector<Piece> movi;                  // the stream data chunks (##dc, ##db, ##wb), rec lists flattened
};

// False (with a reason) when the file is not such an AVI file.
bool ReadPaddedAvi(const Bytes& file, SourceAvi* out, std::string* error);

}  // namespace aviwriter
