// Process-wide exports of the camera plug-in.
#include "NCCommon.h"
#include "frame/protocol_module.h"
#include "platform/callconv.h"

NC_API int32_t getEngineVersion() { return NC_ENGINE_VERSION; }

NC_API void SetProtInt(void* context, ProtIntAcquireFn acquire, ProtIntReleaseFn release) {
  SetProtIntHooks(ProtIntHooks{context, acquire, release});
}
