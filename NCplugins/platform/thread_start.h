// Threads started with an explicit stack size, as the plug-ins' threads are.
#pragma once

#include <boost/thread/thread.hpp>

#include <cstddef>
#include <functional>

namespace nc::platform {

// Starts fn on a new thread whose stack has (at least) stackBytes.  Throws
// boost::thread_resource_error when no thread can be started.
boost::thread StartThread(std::size_t stackBytes, std::function<void()> fn);

// The stack size actually requested for stackBytes (sanitizer builds scale it).
std::size_t EffectiveStackSize(std::size_t stackBytes);

}  // namespace nc::platform
