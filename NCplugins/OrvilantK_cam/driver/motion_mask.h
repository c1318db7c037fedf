// The camera's motion mask inside a metadata message of a stream: 30 rows of
// 10 characters after "<tt:MotionMask Value=\"w40,h30,x", each character
// standing for 4 cells of a 40 x 30 mask, "0" meaning no motion there.  The
// driver folds it into its 10 x 10 motion grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

constexpr std::string_view kMotionMaskPrefix = "<tt:MotionMask Value=\"w40,h30,x";
constexpr std::string_view kMotionMaskEnd = "/></tt:Motion></tt:Message>";
constexpr std::size_t kMotionMaskChars = 300;
constexpr std::size_t kMotionGridColumns = 10;
constexpr std::size_t kMotionGridCells = 100;

// The 300 mask characters of a message, or nothing when the message holds no
// complete mask: no prefix, no terminator behind it, or fewer than 300
// characters before the terminator.  The message is searched only as far as
// it goes: to its length or its first 0 byte.
std::optional<std::string_view> FindMotionMask(const uint8_t* message, int32_t length);

// Sets the grid cell of every motion character of the mask (character p goes
// to cell (p mod 10) + 10 x (p div 30), so each cell gathers 4 x 3 mask
// cells); cells already set stay set.  The result is the number of motion
// characters, 0 to 300.  grid holds kMotionGridCells cells.
int32_t FoldMotionMask(std::string_view mask, uint8_t* grid);

}  // namespace velmora
