// The host's discovery calls: search, identity responder, blink and network
// configuration.  No exception leaves an export.
#include <cstring>
#include <vector>

#include "NCCommon.h"
#include "disc_callback.h"
#include "one_shot_sender.h"
#include "platform/callconv.h"
#include "plugin_state.h"

using namespace zamp;

namespace {

// A null array gives an empty list whatever count says; otherwise count must not exceed the
// array's real length, since that many words are read.
std::vector<uint32_t> CopyAddresses(const uint32_t* local_ips, uint32_t count) {
  if (local_ips == nullptr) return {};
  return std::vector<uint32_t>(local_ips, local_ips + count);
}

// With servers_mutex held: a started server for the address in its entry, or
// no entry when it could not start.
std::shared_ptr<server> ReplaceServer(PluginState& st, uint32_t address, DFindClbk callback, void* context,
                                      bool responder) {
  auto s = std::make_shared<server>(st.io_service_ptr, address, callback, context, responder, st.model_table);
  st.servers[address] = s;  // releases (and so stops) a previous server
  // The new server already took the map entry, so a failed start leaves the address with no server
  // at all, not with the previous one.
  if (s->start()) return s;
  st.servers.erase(address);
  return nullptr;
}

}  // namespace

// Starts or reuses one server per local address and sends the search through each. Nothing is
// returned, so a failure shows only as missing replies.
NC_API void DFind(uint32_t /*unused1*/, uint32_t /*unused2*/, DFindClbk callback, void* context,
                  uint32_t /*unused5*/, const uint32_t* local_ips, uint32_t count) {
  try {
    const std::vector<uint32_t> addresses = CopyAddresses(local_ips, count);
    PluginState& st = State();
    for (uint32_t address : addresses) {
      // The lock is taken afresh for each address, so other calls that use the map can run between
      // two addresses.
      std::lock_guard<std::mutex> lock(st.servers_mutex);
      if (!st.io_service_ptr) return;  // registration did not complete: nothing can receive
      auto it = st.servers.find(address);
      std::shared_ptr<server> s;
      // The map is shared with DIdentityResponseService, so a running server found here may have
      // been started as a responder. A stopped one is replaced.
      if (it == st.servers.end() || it->second->is_stopped()) {
        s = ReplaceServer(st, address, callback, context, false);
      } else {
        s = it->second;
      }
      if (!s) continue;
      // This call's callback and context are handed over before a request goes out that could draw
      // replies.
      s->begin_search(callback, context);
      s->send_request();
      s->send_request();
    }
  } catch (...) {
  }
}

// Enables or disables the responder for each address. One address that fails makes the result
// NC_INVALID_DATA, but the loop still handles the others. A null identity is accepted only when
// disabling.
NC_API int32_t DIdentityResponseService(const DiscDeviceInfo* identity, const uint32_t* local_ips, uint32_t count,
                                        int32_t enable) {
  try {
    if (count == 0) return NC_SUCCESSFUL;
    if (local_ips == nullptr || (enable != 0 && identity == nullptr)) return NC_INVALID_DATA;
    const std::vector<uint32_t> addresses = CopyAddresses(local_ips, count);
    PluginState& st = State();
    NC_Result result = NC_SUCCESSFUL;
    for (uint32_t address : addresses) {
      std::lock_guard<std::mutex> lock(st.servers_mutex);
      auto it = st.servers.find(address);
      if (enable == 0) {
        if (it != st.servers.end()) {
          // Erasing the entry drops just the map's reference, so the server is stopped explicitly
          // in case another owner still holds it.
          it->second->stop();
          st.servers.erase(it);
        }
        continue;
      }
      if (it != st.servers.end() && !it->second->is_stopped()) continue;  // keeps its identity
      if (!st.io_service_ptr) {
        result = NC_INVALID_DATA;
        continue;
      }
      std::shared_ptr<server> s = ReplaceServer(st, address, nullptr, nullptr, true);
      if (!s) {
        result = NC_INVALID_DATA;
        continue;
      }
      s->set_identity(identity);
    }
    return result;
  } catch (...) {
    return NC_INVALID_DATA;
  }
}

// A null address array becomes an empty list, which send_blink answers with NC_INVALID_DATA.
NC_API int32_t DSendBlink(const char* mac, const uint32_t* local_ips, uint32_t count) {
  try {
    return send_blink(mac, CopyAddresses(local_ips, count));
  } catch (...) {
    return NC_COMMUNICATION_ERROR;
  }
}

// The MAC texts are checked in send_net_cfg; an exception is reported as a communication error.
NC_API int32_t DUpdateNetCfg(const char* user, const char* password, uint32_t /*unused3*/, const char* target_mac,
                             const char* address_mac, DiscNetCfg settings, const uint32_t* local_ips,
                             uint32_t count) {
  try {
    return send_net_cfg(user, password, target_mac, address_mac, settings, CopyAddresses(local_ips, count));
  } catch (...) {
    return NC_COMMUNICATION_ERROR;
  }
}
