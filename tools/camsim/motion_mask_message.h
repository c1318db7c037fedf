// Metadata messages as the camera's streams carry them: an ONVIF motion
// mask of 40 x 30 cells, 300 characters of 4 cells each, inside the
// message text a streaming module passes on.
#pragma once

#include <initializer_list>
#include <string>

namespace camsim {

// 300 characters "0", with c at each of the positions.
std::string MotionMask(std::initializer_list<int> positions = {}, char c = '1');
// The message around a mask (which should have 300 characters; other
// lengths make the incomplete messages a camera may also send).
std::string MotionMaskMessage(const std::string& mask);

}  // namespace camsim
