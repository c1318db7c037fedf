// The files a simulated camera keeps as its recordings: AVI files of given
// chunks, written the way the camera writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace camsim {

// One movi chunk of a recording: its id ("00dc", "01wb") and data.
struct AviChunk {
  std::string id;
  std::string data;
};

// What a recording holds besides its chunks.
struct RecordingForm {
  std::string handler = "H264";
  uint32_t videoRate = 1;  // frames per second (scale 1)
  uint32_t width = 640;
  uint32_t height = 360;
  bool audio = false;
  uint32_t audioTag = 7;
  uint32_t audioChannels = 1;
  uint32_t audioRate = 8000;  // bytes per second (scale 1)
  uint32_t audioScale = 1;    // the audio stream header's scale
};

// The AVI file of these chunks.
std::string RecordingAvi(const std::vector<AviChunk>& chunks, const RecordingForm& form = {});
// An H.264 access unit: a start code, the NAL header byte and filler up to size.
std::string H264Unit(uint8_t nalHeader, size_t size, char fill);

}  // namespace camsim
