/*
 * Clears a device record with memset first, because the -1 markers and defaults set afterwards
 * would otherwise be wiped.
 */
#include "disc_records.h"

#include <cstring>

void DiscDeviceInfo::reset() {
  std::memset(this, 0, sizeof *this);
  modelno = -1;
  sub_modelno = -1;
  dword_value = -1;
  triple_a = -1;
  triple_b = -1;
  triple_c = -1;
  for (DiscInterface& itf : interfaces) {
    itf.reserved = -1;
    for (DiscAddress& a : itf.addresses) a.address_mode = -1;
  }
  class_flag_a = 1;
  max_name_length = 63;
}
