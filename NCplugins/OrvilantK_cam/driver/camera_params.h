// Reading values out of the camera's parameter list ("key=value" lines, each
// ending in a line feed).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The value behind key (key given with its "=") up to the first line feed
// after it, carriage return kept.  Nothing when the key is absent, when no line
// feed follows, or when the value is not shorter than maxLength.
std::optional<std::string> ReadParam(std::string_view reply, std::string_view key,
                                     std::size_t maxLength = std::string::npos);

// Whether the key occurs in the reply at all.
bool HasParam(std::string_view reply, std::string_view key);

// A whole value that is a decimal int32 (optional sign, digits); nothing else.
std::optional<int32_t> ParseDecimalInt32(std::string_view text);

}  // namespace velmora
