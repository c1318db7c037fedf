// Turning a device's reply into the host's device record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disc_records.h"
#include "model_table.h"

namespace zamp {

// Fills `record` (reset first) from the items of a reply datagram of `size`
// bytes whose header has already been read, then applies the model table
// and the class rules.
void BuildRecordFromReply(const uint8_t* data, std::size_t size, uint32_t count, const ModelTable& table,
                          DiscDeviceInfo* record);

}  // namespace zamp
