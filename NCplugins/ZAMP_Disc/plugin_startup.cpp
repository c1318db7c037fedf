// Library entry, registration and the small identification exports.
#include <boost/asio/io_context.hpp>

#include <cstring>
#include <exception>

#include "NCCommon.h"
#include "platform/callconv.h"
#include "platform/library_entry.h"
#include "platform/resources.h"
#include "platform/thread_start.h"
#include "plugin_state.h"

namespace zamp {

void* module_handle = nullptr;

PluginState& State() {
  static PluginState* state = new PluginState;
  return *state;
}

namespace {

constexpr const char* kTableResourceType = "CSVLFILE";
constexpr int kTableResourceId = 102;
constexpr std::size_t kNetworkThreadStack = 65536;
constexpr uint8_t kPluginKind = 30;
constexpr uint8_t kPluginCount = 1;

int DiscLibraryEntry(void* module, unsigned long /*reason*/, void* /*reserved*/) {
  module_handle = module;
  return 1;
}

// The network thread: every socket and timer completion and every call of
// the host's discovery callback.  An exception from a completion does not end
// discovery for the rest of the process.
int run_io_service(std::shared_ptr<boost::asio::io_context> io) {
  for (;;) {
    try {
      io->run();
      break;
    } catch (...) {
    }
  }
  io.reset();
  return 0;
}

void StartNetwork(PluginState& st) {
  auto io = std::make_shared<boost::asio::io_context>();
  auto work = std::make_shared<io_work>(boost::asio::make_work_guard(*io));
  try {
    nc::platform::StartThread(kNetworkThreadStack, [io] { run_io_service(io); }).detach();
  } catch (...) {
    // Without the thread no completion would ever run: leave the plug-in
    // without an I/O service, as when the table is missing.
    return;
  }
  std::lock_guard<std::mutex> lock(st.servers_mutex);
  st.io_service_ptr = io;
  st.io_work_ptr = work;
}

}  // namespace
}  // namespace zamp

NC_DEFINE_LIBRARY_ENTRY(zamp::DiscLibraryEntry)

using namespace zamp;

NC_API void registerPlugin(uint8_t* kind, uint8_t* count) {
  if (kind != nullptr) *kind = kPluginKind;
  if (count != nullptr) *count = kPluginCount;
  try {
    PluginState& st = State();
    // The network thread reads the table without a lock: load it only once.
    if (st.registered) return;
    st.csv_text.clear();
    nc::platform::ResourceView res;
    if (!nc::platform::FindResource(module_handle, kTableResourceType, kTableResourceId, &res)) return;
    st.csv_text.assign(reinterpret_cast<const char*>(res.data), res.size);
    st.model_table = load_model_table(st.csv_text);
    st.registered = true;
    StartNetwork(st);
  } catch (...) {
  }
}

NC_API int32_t getEngineVersion() { return NC_ENGINE_VERSION; }

NC_API void SetProtInt(void* /*context*/, void* /*acquire*/, void* /*release*/) {}

NC_API void GetDiscName(char* name) {
  if (name != nullptr) std::memcpy(name, "ZAMP", 5);
}
