// A fault point in the test process's allocator: the plug-in, loaded into
// the process, allocates through the same operator new, so a test can make
// one real allocation inside the plug-in fail (std::bad_alloc) or stall
// until released, as memory pressure or a stalled page-in would.  The
// allocation is picked by its exact size; linked only into the tests that
// use it.
#pragma once

#include <cstddef>

namespace allocfault {

enum class Mode { Throw, Block };

// The next allocation of exactly `bytes` fails (Throw) or waits in the
// allocating thread until Release (Block).  One shot.
void Arm(std::size_t bytes, Mode mode);
// Waits until the armed allocation has happened; false when it has not
// within timeoutMs.
bool WaitFired(int timeoutMs);
// Lets a blocked allocation go on (and disarms one that has not fired).
void Release();

}  // namespace allocfault
