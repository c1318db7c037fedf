// A fault point in the platform layer's thread start, defined by the test
// program: the plug-in, loaded into the process, asks it before each thread
// it starts, so a test can make every start fail as it does when the system
// has no thread to give, without a thread limit that would need another
// user or touch the rest of the process.  Linked only into the tests that
// use it (their executables export the hook to the plug-in).
#pragma once

namespace threadfault {

// While armed, every thread start of the plug-in fails (EAGAIN).
void Arm();
void Disarm();
// Starts refused since the program began.
int Refused();

}  // namespace threadfault
