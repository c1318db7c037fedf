// The discovery plug-in as the host binds it: loaded with dlopen, every
// export by its undecorated name, registered once per test process.
#pragma once

#include <cstdint>
#include <memory>

#include "disc_callback.h"
#include "disc_records.h"
#include "plugin_library.h"

namespace disctest {

// Loads the plug-in library and binds its exports to typed function pointers, through which
// callers then use it. The library object is constructed first and each pointer is looked up in it
// by name. Nothing at compile time checks the pointer types against the exports, so a changed
// export needs its alias changed too. RegisteredPlugin wraps this in one shared instance that has
// already been registered.
struct DiscPlugin {
  using RegisterPluginFn = void (*)(uint8_t*, uint8_t*);
  using GetEngineVersionFn = int32_t (*)();
  using SetProtIntFn = void (*)(void*, void*, void*);
  using GetDiscNameFn = void (*)(char*);
  using DFindFn = void (*)(uint32_t, uint32_t, DFindClbk, void*, uint32_t, const uint32_t*, uint32_t);
  using DIdentityResponseServiceFn = int32_t (*)(const DiscDeviceInfo*, const uint32_t*, uint32_t, int32_t);
  using DSendBlinkFn = int32_t (*)(const char*, const uint32_t*, uint32_t);
  using DUpdateNetCfgFn = int32_t (*)(const char*, const char*, uint32_t, const char*, const char*, DiscNetCfg,
                                      const uint32_t*, uint32_t);

  explicit DiscPlugin(const char* path = NC_DISC_PLUGIN_PATH)
      : lib(path),
        registerPlugin(lib.Bind<RegisterPluginFn>("registerPlugin")),
        getEngineVersion(lib.Bind<GetEngineVersionFn>("getEngineVersion")),
        SetProtInt(lib.Bind<SetProtIntFn>("SetProtInt")),
        GetDiscName(lib.Bind<GetDiscNameFn>("GetDiscName")),
        DFind(lib.Bind<DFindFn>("DFind")),
        DIdentityResponseService(lib.Bind<DIdentityResponseServiceFn>("DIdentityResponseService")),
        DSendBlink(lib.Bind<DSendBlinkFn>("DSendBlink")),
        DUpdateNetCfg(lib.Bind<DUpdateNetCfgFn>("DUpdateNetCfg")) {}

  // Must stay the first member: members are initialised in declaration order, and every pointer
  // below is bound through it.
  testhost::PluginLibrary lib;
  RegisterPluginFn registerPlugin;
  GetEngineVersionFn getEngineVersion;
  SetProtIntFn SetProtInt;
  GetDiscNameFn GetDiscName;
  DFindFn DFind;
  DIdentityResponseServiceFn DIdentityResponseService;
  DSendBlinkFn DSendBlink;
  DUpdateNetCfgFn DUpdateNetCfg;
};

// The process's plug-in, registered (model table loaded, network thread
// running).
inline DiscPlugin& RegisteredPlugin() {
  // Initialised once, even when several threads make the first call. The object is never deleted,
  // so its destructor doesn't run at process exit.
  static DiscPlugin* plugin = [] {
    auto* p = new DiscPlugin;
    uint8_t kind = 0, count = 0;
    p->registerPlugin(&kind, &count);
    return p;
  }();
  return *plugin;
}

}  // namespace disctest
