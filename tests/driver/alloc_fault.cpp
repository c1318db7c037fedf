/*
 * Replaces the process-wide operator new and delete and lets a test make one allocation of a
 * chosen size throw or hang. The new operators funnel into Allocate, which compares the size with
 * an atomic and takes the mutex only on a match. Arm, WaitFired and Release talk to that
 * allocation through flags kept under the mutex.
 */
#include "alloc_fault.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>

namespace allocfault {
namespace {

std::atomic<std::size_t> g_armedBytes{0};
Mode g_mode = Mode::Throw;
// Neither the mutex nor the condition variable allocates.
std::mutex g_mutex;
std::condition_variable g_changed;
bool g_fired = false;
bool g_released = false;

void* Allocate(std::size_t bytes) {
  std::size_t armed = bytes;
  // The cheap load filters out other sizes; the exchange then lets a single thread claim the shot.
  // Zero means disarmed, so a request of 0 bytes never matches.
  if (bytes != 0 && g_armedBytes.load(std::memory_order_relaxed) == bytes &&
      g_armedBytes.compare_exchange_strong(armed, 0)) {
    std::unique_lock<std::mutex> lock(g_mutex);
    g_fired = true;
    g_changed.notify_all();
    if (g_mode == Mode::Throw) throw std::bad_alloc();
    // Waiting gives up the mutex, so Release can set the flag; malloc then serves the request as
    // usual.
    g_changed.wait(lock, [] { return g_released; });
  }
  if (void* p = std::malloc(bytes != 0 ? bytes : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void Arm(std::size_t bytes, Mode mode) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_mode = mode;
    g_fired = false;
    g_released = false;
  }
  // Stored last, so a thread that sees the size finds the mode set and the flags cleared.
  g_armedBytes = bytes;
}

bool WaitFired(int timeoutMs) {
  std::unique_lock<std::mutex> lock(g_mutex);
  return g_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_fired; });
}

void Release() {
  g_armedBytes = 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_released = true;
  g_changed.notify_all();
}

}  // namespace allocfault

// The replaceable allocation functions, all on malloc and free, so that a
// sanitizer's own new and delete are never paired with these.
void* operator new(std::size_t bytes) { return allocfault::Allocate(bytes); }
void* operator new[](std::size_t bytes) { return allocfault::Allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return allocfault::Allocate(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept {
  return operator new(bytes, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
