// The product short names of the two camera families and the identifiers the
// host's device description carries for them.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

struct ModelIdRow {
  uint8_t family;             // 0 KV7 family, 1 RX9 family
  const char* names[2];       // one or two accepted product short names
  const char* canonicalName;  // with two names: the second; else null
  const char* subModelId;
};

struct ModelIdMatch {
  const char* subModelId;
  const char* canonicalName;  // null when the row keeps the name as read
};

// First row of the family whose accepted names equal productName exactly.
bool FindModelId(uint8_t family, const std::string& productName, ModelIdMatch* out);

const ModelIdRow* ModelIdRows(std::size_t* count);

}  // namespace velmora
