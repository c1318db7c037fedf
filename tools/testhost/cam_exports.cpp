/*
 * Expands the export table twice, once to bind each pointer by its own name and once to list the
 * names, so binding and list follow the same rows in the same order.
 */
#include "cam_exports.h"

namespace testhost {

CamExports::CamExports(const PluginLibrary& lib) {
// The member's name doubles as the string looked up; for Connect this gives Connect =
// lib.Bind<int32_t(*) (DevHandle, uint32_t)>("Connect").
#define TESTHOST_BIND_EXPORT(n, result, params) n = lib.Bind<result(*) params>(#n);
  TESTHOST_CAM_EXPORTS(TESTHOST_BIND_EXPORT)
#undef TESTHOST_BIND_EXPORT
}

const char* const* CamExportNames(int* count) {
#define TESTHOST_NAME_OF_EXPORT(n, result, params) #n,
  // Static storage keeps the array valid after the return, so callers can hold the pointer and
  // need not free it.
  static const char* const kNames[] = {TESTHOST_CAM_EXPORTS(TESTHOST_NAME_OF_EXPORT)};
#undef TESTHOST_NAME_OF_EXPORT
  *count = static_cast<int>(sizeof kNames / sizeof kNames[0]);
  return kNames;
}

}  // namespace testhost
