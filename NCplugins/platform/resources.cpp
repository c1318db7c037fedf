/*
 * Keeps a table that registrar objects fill as they are constructed and that lookups scan in
 * order, so the first of two entries with equal type and id wins.
 */
#include "platform/resources.h"

#include <cstring>
#include <vector>

namespace nc::platform {
namespace {

struct Entry {
  const char* type;
  int id;
  ResourceView view;
};

// Filled during static initialisation, read-only afterwards.
std::vector<Entry>& Table() {
  // Built on first use, so registrars in other source files may run in any order.
  static std::vector<Entry> table;
  return table;
}

}  // namespace

ResourceRegistrar::ResourceRegistrar(const char* type, int id, const unsigned char* data,
                                     std::size_t size) {
  Table().push_back(Entry{type, id, ResourceView{data, size}});
}

bool FindResource(void* /*module*/, const char* type, int id, ResourceView* out) {
  if (type == nullptr || out == nullptr) return false;
  for (const Entry& e : Table()) {
    if (e.id == id && std::strcmp(e.type, type) == 0) {
      *out = e.view;
      return true;
    }
  }
  return false;
}

}  // namespace nc::platform
