// The library entry point.  The host platform calls a DllMain-style function
// with the module handle when a library is loaded and unloaded; here a load
// constructor and an unload destructor do the same.
#pragma once

#include <dlfcn.h>

namespace nc::platform {
constexpr unsigned long kProcessDetach = 0;
constexpr unsigned long kProcessAttach = 1;

// The handle of the shared object that contains `anchor`.
inline void* ModuleHandleOf(const void* anchor) {
  Dl_info info{};
  if (dladdr(anchor, &info) != 0) return info.dli_fbase;
  return nullptr;
}
}  // namespace nc::platform

// Use once per library, at namespace scope, with the library's entry function
// `int EntryFn(void* module, unsigned long reason, void* reserved)`.
#define NC_DEFINE_LIBRARY_ENTRY(EntryFn)                                                  \
  __attribute__((constructor)) static void nc_library_attach() {                          \
    EntryFn(::nc::platform::ModuleHandleOf(reinterpret_cast<const void*>(&EntryFn)),      \
            ::nc::platform::kProcessAttach, nullptr);                                     \
  }                                                                                       \
  __attribute__((destructor)) static void nc_library_detach() {                           \
    EntryFn(::nc::platform::ModuleHandleOf(reinterpret_cast<const void*>(&EntryFn)),      \
            ::nc::platform::kProcessDetach, nullptr);                                     \
  }
