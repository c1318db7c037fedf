/*
 * Keeps the capability documents in one table that registerPlugin fills from the module's
 * resources. The GetXmlDesc exports only read that table, so they give null and size 0 until
 * registerPlugin has run; the model and vendor exports copy constants and need no earlier call.
 */
#include "registration.h"

#include "platform/resources.h"

#include <cstring>

namespace {

struct XmlDesc {
  const void* data = nullptr;
  int32_t size = 0;
};
XmlDesc g_xmlDesc[2];

int32_t HandOut(int model, void** data, int32_t* size) {
  *data = const_cast<void*>(g_xmlDesc[model].data);
  *size = g_xmlDesc[model].size;
  return g_xmlDesc[model].size;
}

int32_t WriteText(char* out, const char* text) {
  const std::size_t n = std::strlen(text);
  // The terminator is copied but not counted: for KV7 this writes 4 bytes and returns 3.
  std::memcpy(out, text, n + 1);
  return static_cast<int32_t>(n);
}

}  // namespace

NC_API void registerPlugin(uint8_t* kind, uint8_t* count) {
  *kind = kPluginKind;
  *count = kModelCount;
  for (int model = 0; model < 2; ++model) {
    nc::platform::ResourceView view;
    // A failed lookup ends the loop with kind and count already set; a document stored for model 0
    // stays available.
    if (!nc::platform::FindResource(g_moduleHandle, kCapabilityResourceType,
                                    kCapabilityResourceId[model], &view))
      return;
    g_xmlDesc[model].data = view.data;
    g_xmlDesc[model].size = static_cast<int32_t>(view.size);
  }
}

NC_API int32_t GetXmlDesc_0(void** data, int32_t* size) { return HandOut(0, data, size); }
NC_API int32_t GetXmlDesc_1(void** data, int32_t* size) { return HandOut(1, data, size); }

NC_API int32_t GetDeviceModel_0(char* out, int32_t /*unused*/) { return WriteText(out, kModelName[0]); }
NC_API int32_t GetDeviceModel_1(char* out, int32_t /*unused*/) { return WriteText(out, kModelName[1]); }
NC_API int32_t GetDeviceVendor(char* out, int32_t /*unused*/) { return WriteText(out, kVendorIdentifier); }
