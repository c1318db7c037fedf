// Process-wide exports of the camera plug-in.
#include "NCCommon.h"
#include "platform/callconv.h"

NC_API int32_t getEngineVersion() { return NC_ENGINE_VERSION; }
