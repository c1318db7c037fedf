// The text of the camera's event stream, apart from the connection it
// arrives on: records that each end with ";\r\n", found by the key they begin
// with, and the fields the driver reads from the motion, input-status and
// tamper records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

constexpr std::string_view kRecordEnd = ";\r\n";
constexpr std::string_view kMotionKey = "Motion";
constexpr std::string_view kInputStatusKey = "IO:Status=";
constexpr std::string_view kTamperKey = "T0:";
// The camera's answer while it cannot serve another event stream.
constexpr std::string_view kServiceUnavailable = "HTTP/1.0 503";

// Where the finished records of a piece of stream end: just behind its last
// ";\r\n", 0 when it holds none.  What lies behind belongs to a record that
// the next piece of the stream completes.
std::size_t FinishedRecordsEnd(std::string_view text);

// Calls handle(record) for every record of the text that begins with the
// key and is finished by a ";\r\n", in order; the record runs from the key's
// first character to the ";\r\n" (not included).  The search for the next
// key goes on at that ";\r\n".  A key without a ";\r\n" behind it ends the scan.
template <typename Handle>
void ForEachRecord(std::string_view text, std::string_view key, Handle&& handle) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t start = text.find(key, from);
    if (start == std::string_view::npos) return;
    const std::size_t end = text.find(kRecordEnd, start + key.size());
    if (end == std::string_view::npos) return;
    handle(text.substr(start, end - start));
    from = end;
  }
}

struct MotionRecord {
  uint32_t area = 0;     // the number between "Motion" and the ":", 0 when none stands there
  bool enabled = false;  // "Enabled=1"
  int32_t level = 0;     // the decimal after "Level=", 0 without one
  bool triggered = false;  // "Triggered=1"
};

// A motion record ("Motion" ... up to its ";\r\n"); nothing when the text
// between "Motion" and the first ":" is not a decimal area number (or the
// record has no ":").
std::optional<MotionRecord> ParseMotionRecord(std::string_view record);

struct InputStatus {
  bool hasMask = false;  // the two mask characters held a hexadecimal number
  uint8_t mask = 0;      // bit i: input i
};

// An input-status record ("IO:Status=" and its value); nothing when the
// value is not exactly 14 characters long.  Characters 10 and 11 of the
// value are the input mask in hexadecimal.
std::optional<InputStatus> ParseInputStatusRecord(std::string_view record);

struct TamperRecord {
  bool enabled = false;    // "Enabled=1"
  bool triggered = false;  // "Triggered=1"
};

TamperRecord ParseTamperRecord(std::string_view record);

}  // namespace velmora
