#include "platform/thread_start.h"

#include <boost/thread/exceptions.hpp>

#include <cerrno>
#include <utility>

#ifndef NC_STACK_SCALE
#define NC_STACK_SCALE 1
#endif

// A program that loads the plug-in may define this to refuse thread starts
// on demand (the test programs do, to reach the paths where the system has
// no thread to give); it answers 0 to let the start go on, or the error the
// system would have given.  Nothing defines it in a host, and then every
// start goes on.
extern "C" __attribute__((weak)) int nc_thread_start_fault();

namespace nc::platform {

std::size_t EffectiveStackSize(std::size_t stackBytes) {
  // glibc carves the thread's static TLS out of the requested stack; leave
  // the code the room it was sized for.
  constexpr std::size_t kTlsAllowance = 64 * 1024;
  return stackBytes * NC_STACK_SCALE + kTlsAllowance;
}

boost::thread StartThread(std::size_t stackBytes, std::function<void()> fn) {
  if (nc_thread_start_fault != nullptr) {
    if (const int error = nc_thread_start_fault()) {
      // What boost::thread throws when pthread_create fails.
      throw boost::thread_resource_error(error, "boost::thread_resource_error");
    }
  }
  boost::thread::attributes attrs;
  attrs.set_stack_size(EffectiveStackSize(stackBytes));
  return boost::thread(attrs, std::move(fn));
}

}  // namespace nc::platform
