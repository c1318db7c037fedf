/*
 * Wraps one dlopen handle: the constructor opens it, lookups go through dlsym, and the destructor
 * closes it, so addresses from Symbol must not be used after that.
 */
#include "plugin_library.h"

#include <dlfcn.h>

namespace testhost {

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
  // RTLD_NOW resolves symbols here, so an unresolved one fails the load instead of a later call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* err = dlerror();
    throw std::runtime_error("cannot load " + path + ": " + (err ? err : "unknown error"));
  }
}

PluginLibrary::~PluginLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool PluginLibrary::Has(const std::string& name) const {
  return dlsym(handle_, name.c_str()) != nullptr;
}

void* PluginLibrary::Symbol(const std::string& name) const {
  dlerror();
  void* p = dlsym(handle_, name.c_str());
  if (p == nullptr) throw std::runtime_error(path_ + " does not export " + name);
  return p;
}

}  // namespace testhost
