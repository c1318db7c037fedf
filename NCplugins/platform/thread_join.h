// Joining a plug-in thread from whichever thread tears its owner down.
#pragma once

#include <boost/thread/thread.hpp>

namespace nc::platform {

// Joins a joinable thread.  When it is the calling thread itself (its owner
// is destroyed from inside that thread's own work, a Quit from one of its
// host callbacks), it is let go instead: it only returns from there on.
inline void JoinOrLetGo(boost::thread& thread) {
  if (!thread.joinable()) return;
  if (thread.get_id() == boost::this_thread::get_id()) {
    thread.detach();
    return;
  }
  try {
    thread.join();
  } catch (...) {
    // Interrupted or gone already: nothing left to wait for.
  }
}

}  // namespace nc::platform
