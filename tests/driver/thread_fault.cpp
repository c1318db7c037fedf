/*
 * Lets a test switch thread starts to failing and count the refusals.
 */
#include "thread_fault.h"

#include <atomic>
#include <cerrno>

namespace threadfault {
namespace {

std::atomic<bool> g_armed{false};
std::atomic<int> g_refused{0};

}  // namespace

void Arm() { g_armed = true; }
void Disarm() { g_armed = false; }
int Refused() { return g_refused.load(); }

}  // namespace threadfault

// Unmangled and exported, so the loaded plug-in can resolve it by name.
extern "C" __attribute__((visibility("default"))) int nc_thread_start_fault() {
  if (!threadfault::g_armed.load()) return 0;
  ++threadfault::g_refused;
  return EAGAIN;
}
