// The process-wide exports of the camera plug-in.
#pragma once

#include <cstdint>

#include "frame/protocol_module.h"
#include "platform/callconv.h"

// Stores the host's protocol-module hooks, replacing earlier ones.
NC_API void SetProtInt(void* context, ProtIntAcquireFn acquire, ProtIntReleaseFn release);
NC_API int32_t getEngineVersion();
