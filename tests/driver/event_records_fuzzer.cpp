// The event stream's record parse and the stream motion mask over arbitrary
// camera bytes.  Besides reads outside the text (the sanitizers' part), the
// parse must not depend on where a read of the stream ended: the records of
// the whole text are those of its first part's finished records followed by
// those of the unfinished rest joined to the second part.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "event_records.h"
#include "motion_mask.h"

namespace {

std::vector<std::string> Records(std::string_view text, std::string_view key) {
  std::vector<std::string> out;
  velmora::ForEachRecord(text, key, [&](std::string_view r) {
    out.emplace_back(r);
    if (key == velmora::kMotionKey) (void)velmora::ParseMotionRecord(r);
    if (key == velmora::kInputStatusKey) (void)velmora::ParseInputStatusRecord(r);
    if (key == velmora::kTamperKey) (void)velmora::ParseTamperRecord(r);
  });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t cut = data[0] % (text.size() + 1);

  const std::string_view first = text.substr(0, cut);
  const std::size_t finished = velmora::FinishedRecordsEnd(first);
  if (finished > first.size()) __builtin_trap();
  const std::string second = std::string(first.substr(finished)) + std::string(text.substr(cut));
  const std::string_view whole = text.substr(0, velmora::FinishedRecordsEnd(text));
  for (std::string_view key : {velmora::kMotionKey, velmora::kInputStatusKey, velmora::kTamperKey}) {
    std::vector<std::string> split = Records(first.substr(0, finished), key);
    const std::vector<std::string> rest =
        Records(std::string_view(second).substr(0, velmora::FinishedRecordsEnd(second)), key);
    split.insert(split.end(), rest.begin(), rest.end());
    if (split != Records(whole, key)) __builtin_trap();
  }

  uint8_t grid[velmora::kMotionGridCells] = {};
  const auto mask = velmora::FindMotionMask(data + 1, static_cast<int32_t>(size - 1));
  if (mask) {
    if (mask->size() != velmora::kMotionMaskChars) __builtin_trap();
    const int32_t count = velmora::FoldMotionMask(*mask, grid);
    if (count < 0 || count > 300) __builtin_trap();
  }
  return 0;
}
