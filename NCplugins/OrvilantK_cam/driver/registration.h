// What the host asks before it creates a device: the plug-in's models, their
// capability documents, the vendor.
#pragma once

#include "platform/callconv.h"

#include <cstdint>

// The plug-in's own module handle, stored by the library entry.
extern void* g_moduleHandle;

int NC_STDCALL DllMain(void* module, unsigned long reason, void* reserved);

// Capability documents: resource type and ids of model 0 (KV7) and model 1 (RX9).
constexpr const char kCapabilityResourceType[] = "XMLFILE";
constexpr int kCapabilityResourceId[2] = {103, 104};
constexpr const char kVendorIdentifier[] = "OrvilantK";
constexpr const char* kModelName[2] = {"KV7", "RX9"};
// registerPlugin's answers: the kind of plug-in and its number of models.
constexpr uint8_t kPluginKind = 20;
constexpr uint8_t kModelCount = 2;
