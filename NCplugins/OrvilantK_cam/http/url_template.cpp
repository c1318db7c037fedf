/*
 * Fills a placeholder in a template and searches raw bytes for a text. A value is screened for
 * control characters before the destination is touched, so a refusal changes nothing.
 */
#include "http/url_template.h"

#include <algorithm>
#include <cstring>

namespace nc::http {
bool HasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Plain char may be signed: without the cast, bytes from 0x80 up would be negative and count
    // as below 0x20.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
}
}  // namespace nc::http

bool ReplaceAll(const std::string& templ, const std::string& placeholder, const std::string& value,
                std::string& destination) {
  if (nc::http::HasControlCharacter(value)) return false;
  // A copy, since templ and destination may be one string.
  const std::string work = templ;
  destination = work;
  if (placeholder.empty()) return true;
  size_t p = work.find(placeholder);
  size_t q = destination.find(placeholder);
  while (p != std::string::npos && q != std::string::npos) {
    const size_t behind = p + placeholder.size();
    // The tail is dropped and rebuilt from the value and the rest of the template: "a#b#" with
    // "xy" for "#" becomes "axyb#", then "axybxy".
    destination.replace(q, std::string::npos, value);
    destination.append(work, behind, std::string::npos);
    p = work.find(placeholder, behind);
    q = destination.find(placeholder);
  }
  return true;
}

const char* FindInBuffer(const char* data, int length, const char* text) {
  if (data == nullptr || length <= 0 || text == nullptr || *text == '\0') return nullptr;
  const size_t n = std::strlen(text);
  const char* end = data + length;
  const char* hit = std::search(data, end, text, text + n);
  return hit == end ? nullptr : hit;
}
