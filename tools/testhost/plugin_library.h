// A plug-in loaded the way the host loads it: dlopen, then every export bound
// by its undecorated name.
#pragma once

#include <stdexcept>
#include <string>

namespace testhost {

class PluginLibrary {
 public:
  // Throws std::runtime_error with dlerror()'s text when the file cannot be loaded.
  explicit PluginLibrary(const std::string& path);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // The address of an export; throws std::runtime_error naming a missing one.
  void* Symbol(const std::string& name) const;
  bool Has(const std::string& name) const;

  template <typename Fn>
  Fn Bind(const std::string& name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  void* handle_ = nullptr;
};

}  // namespace testhost
