// Resources compiled into a library and found by type and id, in place of the
// host platform's resource section.
#pragma once

#include <cstddef>

namespace nc::platform {

struct ResourceView {
  const unsigned char* data = nullptr;  // followed by one NUL byte
  std::size_t size = 0;
};

// The module handle is accepted for the platform's signature; every library
// has exactly its own resources.
bool FindResource(void* module, const char* type, int id, ResourceView* out);

// One per embedded resource, created by the generated resource sources.
class ResourceRegistrar {
 public:
  ResourceRegistrar(const char* type, int id, const unsigned char* data, std::size_t size);
};

}  // namespace nc::platform
