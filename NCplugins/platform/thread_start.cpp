#include "platform/thread_start.h"

#include <utility>

#ifndef NC_STACK_SCALE
#define NC_STACK_SCALE 1
#endif

namespace nc::platform {

std::size_t EffectiveStackSize(std::size_t stackBytes) {
  // glibc carves the thread's static TLS out of the requested stack; leave
  // the code the room it was sized for.
  constexpr std::size_t kTlsAllowance = 64 * 1024;
  return stackBytes * NC_STACK_SCALE + kTlsAllowance;
}

boost::thread StartThread(std::size_t stackBytes, std::function<void()> fn) {
  boost::thread::attributes attrs;
  attrs.set_stack_size(EffectiveStackSize(stackBytes));
  return boost::thread(attrs, std::move(fn));
}

}  // namespace nc::platform
