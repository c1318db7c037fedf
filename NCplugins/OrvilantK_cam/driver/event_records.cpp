/*
 * Parses the camera's event stream text without touching the connection. FinishedRecordsEnd tells
 * how much of a piece is complete; ForEachRecord cuts that text into records by key, and the
 * parsers here read one such record each. Motion and input-status records with a malformed area or
 * length give nothing, while flags that are absent read as false.
 */
#include "event_records.h"

#include <cstdio>
#include <limits>

namespace velmora {

namespace {

constexpr std::string_view kEnabled = "Enabled=1";
constexpr std::string_view kTriggered = "Triggered=1";
constexpr std::string_view kLevel = "Level=";
constexpr std::size_t kInputStatusLength = 14;
constexpr std::size_t kInputMaskOffset = 10;

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// A decimal with an optional sign, as far as its digits go; saturates
// instead of wrapping on a camera that sends too many digits.
int32_t LeadingDecimal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however many follow.
    // "-2147483648" also leaves here, with the right result.
    if (value > std::numeric_limits<int32_t>::max()) {
      return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

// For "T0:x;\r\nMot" the result is 7, and "Mot" waits for the next piece.
std::size_t FinishedRecordsEnd(std::string_view text) {
  const std::size_t last = text.rfind(kRecordEnd);
  return last == std::string_view::npos ? 0 : last + kRecordEnd.size();
}

std::optional<MotionRecord> ParseMotionRecord(std::string_view record) {
  if (record.substr(0, kMotionKey.size()) != kMotionKey) return std::nullopt;
  const std::size_t colon = record.find(':', kMotionKey.size());
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view areaText = record.substr(kMotionKey.size(), colon - kMotionKey.size());
  // Up to nine digits always fit; a longer number names no area of a camera.
  if (areaText.size() > 9) return std::nullopt;
  MotionRecord out;
  // "Motion12:" gives 1, then 1 * 10 + 2 = 12; "Motion:" skips the loop and leaves area 0.
  for (char c : areaText) {
    if (c < '0' || c > '9') return std::nullopt;
    out.area = out.area * 10 + static_cast<uint32_t>(c - '0');
  }
  out.enabled = Contains(record, kEnabled);
  out.triggered = Contains(record, kTriggered);
  const std::size_t level = record.find(kLevel);
  if (level != std::string_view::npos) {
    std::string_view value = record.substr(level + kLevel.size());
    // Without a ";" find returns npos and the value runs to the record's end.
    value = value.substr(0, value.find(';'));
    out.level = LeadingDecimal(value);
  }
  return out;
}

std::optional<InputStatus> ParseInputStatusRecord(std::string_view record) {
  if (record.substr(0, kInputStatusKey.size()) != kInputStatusKey) return std::nullopt;
  const std::string_view value = record.substr(kInputStatusKey.size());
  // The exact length also guarantees that the two mask characters exist.
  if (value.size() != kInputStatusLength) return std::nullopt;
  // The camera's firmware writes the mask as "%x" reads it.
  const char digits[3] = {value[kInputMaskOffset], value[kInputMaskOffset + 1], '\0'};
  unsigned int mask = 0;
  InputStatus out;
  // "0A" gives mask 10, which is inputs 1 and 3. Text without a leading hex digit leaves hasMask
  // false, so a caller can tell it from a mask of 0.
  if (std::sscanf(digits, "%x", &mask) == 1) {
    out.hasMask = true;
    out.mask = static_cast<uint8_t>(mask);
  }
  return out;
}

// Has no failure result: a record without either text reads as disabled and not triggered.
TamperRecord ParseTamperRecord(std::string_view record) {
  TamperRecord out;
  out.enabled = Contains(record, kEnabled);
  out.triggered = Contains(record, kTriggered);
  return out;
}

}  // namespace velmora
