// disc_demo ZAMP_Disc.so: the discovery plug-in driven as the host drives
// it, against five simulated devices.  Run it through netns_run: it refuses
// to send anything outside the test namespaces.
#include <arpa/inet.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "device_side.h"
#include "disc_callback.h"
#include "disc_records.h"
#include "plugin_library.h"
#include "test_namespace.h"

namespace {

// Held while a found device is printed, so callbacks on different threads take turns; main prints
// without it.
std::mutex print_mutex;

void NC_STDCALL OnDevice(DiscDeviceInfo* d, int32_t, void*, uint32_t) {
  std::lock_guard<std::mutex> lock(print_mutex);
  std::printf("  found %-10s %-18s %-20s %s (%s)\n", d->device_name, d->interfaces[0].addresses[0].address,
              d->interfaces[0].mac, d->model_name, d->vendor);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: netns_run %s ZAMP_Disc.so\n", argv[0]);
    return 2;
  }
  std::string why;
  // Checked before the library is loaded, so no plug-in code runs outside the test namespaces.
  if (!discsim::InsideTestNamespaces(&why)) {
    std::fprintf(stderr, "refusing to send anything: %s\n", why.c_str());
    return 2;
  }
  testhost::PluginLibrary lib(argv[1]);
  // These function types are written by hand and the compiler cannot compare them with the
  // library's exports; a changed signature there has to be changed here too.
  auto registerPlugin = lib.Bind<void (*)(uint8_t*, uint8_t*)>("registerPlugin");
  auto DFind = lib.Bind<void (*)(uint32_t, uint32_t, DFindClbk, void*, uint32_t, const uint32_t*, uint32_t)>("DFind");
  auto DSendBlink = lib.Bind<int32_t (*)(const char*, const uint32_t*, uint32_t)>("DSendBlink");

  std::vector<discsim::SimDevice> devices;
  for (unsigned i = 0; i < 5; ++i) devices.push_back(discsim::NumberedDevice(i));
  // The devices must be listening before DFind is called. They answer by broadcast, so one request
  // brings five replies to 255.255.255.255.
  discsim::DeviceSide side(devices, discsim::ReplyBy::Broadcast);
  if (!side.ok()) return 1;

  uint8_t kind = 0, count = 0;
  registerPlugin(&kind, &count);
  std::printf("registerPlugin: %u %u\n", kind, count);
  const uint32_t host = discsim::Ip(discsim::kHostIp);
  std::printf("DFind on %s (5 second window):\n", discsim::kHostIp);
  DFind(0, 0, &OnDevice, nullptr, 0, &host, 1);
  // Half a second longer than the announced window, which leaves time for late callbacks before
  // the blink's output begins.
  std::this_thread::sleep_for(std::chrono::milliseconds(5500));

  std::printf("DSendBlink 02:5a:00:00:03:01: %d\n", DSendBlink("02:5a:00:00:03:01", &host, 1));
  // The capture list also holds the discovery requests, so length picks out the blink: 32 bytes,
  // against 28 for a bare request header. The result of the wait is not used; after a timeout the
  // loop below finds nothing of that size and prints nothing.
  side.WaitFor([](const std::vector<discsim::Datagram>& all) {
    for (const auto& d : all) if (d.bytes.size() == 32) return true;
    return false;
  }, std::chrono::milliseconds(2000));
  for (const discsim::Datagram& d : side.Captured()) {
    if (d.bytes.size() == 32) std::printf("  device side received a %zu-byte blink message\n", d.bytes.size());
  }
  return 0;
}
