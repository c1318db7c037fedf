// The camera's resolved address, as one immutable value: the address and its
// dotted text always belong to the same resolution.
#pragma once

#include <cstdint>
#include <string>

struct CameraAddress {
  uint32_t netOrder = 0;  // network byte order
  std::string text;       // dotted text of netOrder; "" before the first resolution
};
