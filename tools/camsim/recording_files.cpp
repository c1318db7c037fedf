/*
 * Builds recordings in memory as byte strings: headers for one video stream and optionally one
 * audio stream, then the caller's chunks in the order given, with no index behind them.
 */
#include "camsim/recording_files.h"

#include "aviwriter/avi_writer.h"

namespace camsim {

std::string RecordingAvi(const std::vector<AviChunk>& chunks, const RecordingForm& form) {
  using namespace aviwriter;
  AviFile file;
  // Whole microseconds per frame, so a rate of 30 gives 33333; the rate must not be 0.
  file.mainHeader = MainHeader(1000000 / form.videoRate, 0, form.audio ? 2 : 1, form.width,
                               form.height);
  file.hdrlItems.push_back(
      StreamList({StreamHeader("vids", form.handler, 1, form.videoRate, 0, 0),
                  BitmapInfo(static_cast<int32_t>(form.width), static_cast<int32_t>(form.height),
                             form.handler)}));
  if (form.audio) {
    // An audio stream without a handler; its length says the file has audio.
    file.hdrlItems.push_back(StreamList(
        {StreamHeader("auds", std::string(4, '\0'), form.audioScale, form.audioRate, 1000, 1),
         WaveFormat(form.audioTag, form.audioChannels, form.audioRate, form.audioRate, 1, 8)}));
  }
  for (const AviChunk& c : chunks) {
    file.movi.push_back(Piece{c.id, Bytes(c.data.begin(), c.data.end())});
  }
  file.index = false;
  const Bytes bytes = Write(file);
  return std::string(bytes.begin(), bytes.end());
}

std::string H264Unit(uint8_t nalHeader, size_t size, char fill) {
  // The explicit length keeps the zero bytes, at the first of which a plain C string would end.
  std::string unit("\x00\x00\x00\x01", 4);
  unit += static_cast<char>(nalHeader);
  // size includes the five bytes already there: 8 adds three fill bytes, 5 or less adds none.
  if (size > unit.size()) unit.append(size - unit.size(), fill);
  return unit;
}

}  // namespace camsim
