// Filling the placeholders of the camera's URL templates, and searching a
// received reply that may hold 0 bytes.
#pragma once

#include <string>

// Writes into destination the template with each occurrence of the
// placeholder replaced by value, left to right; template and destination may
// be the same string.  Each step replaces the first occurrence still present
// in the destination, as many times as the template holds the placeholder.
// A value that holds a control character (CR, LF, any byte below 0x20, or
// 0x7F) would let a setting split the request: it is refused, the result is
// false and the destination is left as it was.  An empty placeholder copies
// the template unchanged.
bool ReplaceAll(const std::string& templ, const std::string& placeholder, const std::string& value,
                std::string& destination);

// The first occurrence of the bytes of text (without its 0) in data[0, length),
// or null; null also for null data, a length of 0 or less, and a null or
// empty text.
const char* FindInBuffer(const char* data, int length, const char* text);

namespace nc::http {
// True when the text holds a byte below 0x20 or 0x7F.
bool HasControlCharacter(const std::string& text);
}  // namespace nc::http
