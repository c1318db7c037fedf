// The camera's form of a recording made by ffmpeg, and the odd variants of
// it that the reader's tests need, by name.
#pragma once

#include "aviwriter/avi_writer.h"
#include "aviwriter/padded_avi.h"

#include <string>
#include <vector>

namespace aviwriter {

// The file as the camera writes it: hdrl with the main header and one strl
// (strh, strf) per stream, movi with the stream chunks unpadded, then idx1.
// An audio format shorter than a WAVEFORMATEX gets its cbSize of 0.
AviFile CameraForm(const SourceAvi& source);

// Names of the variants that ApplyVariant knows.
const std::vector<std::string>& VariantNames();

// Changes file as the variant says; false for an unknown name.  *cutAt
// becomes the length to truncate the written file to (0: none).
bool ApplyVariant(const std::string& name, AviFile* file, size_t* cutAt);

}  // namespace aviwriter
