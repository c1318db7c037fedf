/*
 * Builds motion mask strings and wraps them in the XML of a metadata message.
 */
#include "camsim/motion_mask_message.h"

namespace camsim {

std::string MotionMask(std::initializer_list<int> positions, char c) {
  std::string mask(300, '0');
  // Positions outside 0 to 299 are skipped, so the mask keeps its 300 characters.
  for (int p : positions)
    if (p >= 0 && p < 300) mask[static_cast<std::size_t>(p)] = c;
  return mask;
}

std::string MotionMaskMessage(const std::string& mask) {
  return "<tt:MetadataStream xmlns:tt=\"http://www.onvif.org/ver10/schema\"><tt:Event>"
         "<tt:Message UtcTime=\"2026-12-27T12:00:00Z\"><tt:Motion>"
         "<tt:MotionMask Value=\"w40,h30,x" +
         mask + "\"/></tt:Motion></tt:Message></tt:Event></tt:MetadataStream>";
}

}  // namespace camsim
