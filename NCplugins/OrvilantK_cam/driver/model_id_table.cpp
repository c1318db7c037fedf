/*
 * Looks up a camera's product name in a constant table, scanned front to back. The family is
 * compared before the names because both families use the same identifiers: "2" is KV7-2110 in
 * family 0 and RX9-1200 in family 1. Results point at string literals, so the caller frees
 * nothing.
 */
#include "model_id_table.h"

#include <iterator>

namespace velmora {
namespace {

const ModelIdRow kModelIdTable[] = {
    {0, {"KV7-2110", "KV7-2110 Bullet"}, "KV7-2110 Bullet", "2"},
    {0, {"KV7-2120", "KV7-2120 Dome"}, "KV7-2120 Dome", "3"},
    {0, {"KV7-3110", "KV7-3110 Bullet"}, "KV7-3110 Bullet", "4"},
    {0, {"KV7-3120", "KV7-3120 Dome"}, "KV7-3120 Dome", "5"},
    {0, {"KV7-4210", "KV7-4210 Box"}, "KV7-4210 Box", "6"},
    {0, {"KV7-5100F", nullptr}, nullptr, "7"},
    {0, {"KV7-6300Z", nullptr}, nullptr, "8"},
    {0, {"KV7-8400P", nullptr}, nullptr, "9"},
    {0, {"KV7-8400PX", nullptr}, nullptr, "9"},
    {1, {"RX9-1200", nullptr}, nullptr, "2"},
    {1, {"RX9-1400W", nullptr}, nullptr, "3"},
    {1, {"RX9-2800T", nullptr}, nullptr, "4"},
};

}  // namespace

const ModelIdRow* ModelIdRows(std::size_t* count) {
  *count = std::size(kModelIdTable);
  return kModelIdTable;
}

bool FindModelId(uint8_t family, const std::string& productName, ModelIdMatch* out) {
  for (const ModelIdRow& row : kModelIdTable) {
    if (row.family != family) continue;
    for (const char* name : row.names) {
      // An unused name slot is null, and comparing a std::string with null is undefined, so the
      // null test must come first.
      if (name != nullptr && productName == name) {
        *out = ModelIdMatch{row.subModelId, row.canonicalName};
        return true;
      }
    }
  }
  return false;
}

}  // namespace velmora
