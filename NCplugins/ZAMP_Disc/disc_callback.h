// The host's discovery callback: called on the network thread for every
// device reply during a search window, with no plug-in lock held.
#pragma once

#include <cstdint>

#include "disc_records.h"
#include "platform/callconv.h"

typedef void(NC_STDCALL* DFindClbk)(DiscDeviceInfo* device, int32_t count, void* context, uint32_t local_ip);
