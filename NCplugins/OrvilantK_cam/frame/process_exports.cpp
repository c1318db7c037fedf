// Process-wide exports of the camera plug-in.
#include "frame/process_exports.h"

#include "NCCommon.h"

NC_API int32_t getEngineVersion() { return NC_ENGINE_VERSION; }

NC_API void SetProtInt(void* context, ProtIntAcquireFn acquire, ProtIntReleaseFn release) {
  SetProtIntHooks(ProtIntHooks{context, acquire, release});
}
