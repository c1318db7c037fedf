// The exports that build a device of either model family.  The host owns
// the object until it hands it to Quit.
#include "platform/callconv.h"
#include "velmora_camera.h"

// No memory, or no thread for the shared I/O worker of the first camera:
// the host gets no device rather than an exception it cannot catch.
NC_API CNetworkCamera* createDevice_0(int32_t deviceId, const char* user, const char* password,
                                      int32_t port, const char* host) {
  try {
    return new CVelmoraCamera(deviceId, user, password, static_cast<uint16_t>(port), host);
  } catch (...) {
    return nullptr;
  }
}

NC_API CNetworkCamera* createDevice_1(int32_t deviceId, const char* user, const char* password,
                                      int32_t port, const char* host) {
  try {
    return new CVelmoraRX9(deviceId, user, password, static_cast<uint16_t>(port), host);
  } catch (...) {
    return nullptr;
  }
}
