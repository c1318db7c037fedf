// The plug-in's entry point: keeps the module handle for the resource lookups.
#include "platform/callconv.h"
#include "platform/library_entry.h"
#include "registration.h"

void* g_moduleHandle = nullptr;

int NC_STDCALL DllMain(void* module, unsigned long /*reason*/, void* /*reserved*/) {
  g_moduleHandle = module;
  return 1;
}

NC_DEFINE_LIBRARY_ENTRY(DllMain)
