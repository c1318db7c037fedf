/*
 * Finds values in the reply by plain substring search and converts whole decimal texts; failures
 * come back as an empty optional, so callers can keep what they had.
 */
#include "camera_params.h"

#include <charconv>
#include <cstdint>

namespace velmora {

bool HasParam(std::string_view reply, std::string_view key) {
  return reply.find(key) != std::string_view::npos;
}

std::optional<std::string> ReadParam(std::string_view reply, std::string_view key,
                                     std::size_t maxLength) {
  const std::size_t at = reply.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t begin = at + key.size();
  const std::size_t end = reply.find('\n', begin);
  if (end == std::string_view::npos) return std::nullopt;
  // With a maxLength of 200 the longest accepted value has 199 characters.
  if (end - begin >= maxLength) return std::nullopt;
  return std::string(reply.substr(begin, end - begin));
}

std::optional<int32_t> ParseDecimalInt32(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t start = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    start = 1;
  }
  if (start == text.size()) return std::nullopt;
  // 64 bits wide, because the digits of "-2147483648" exceed int32 until the sign is applied.
  int64_t value = 0;
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  // from_chars takes a minus sign itself, so without the check on *first "--5" would pass as 5.
  if (ec != std::errc() || ptr != last || *first == '-' || *first == '+') return std::nullopt;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace velmora
