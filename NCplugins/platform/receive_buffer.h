// The kernel buffer that holds a socket's received datagrams until they are
// read.  The system caps what an ordinary request gets (on Linux
// net.core.rmem_max, 208 KiB on a stock kernel); a process with the right to
// do so may ask past that cap.
#pragma once

namespace nc::platform {

// Asks for a receive buffer of `bytes` on the socket: past the system's cap
// where this process may, else as much as the cap allows.  False when even
// the ordinary request failed.
bool RequestReceiveBuffer(int fd, int bytes);

}  // namespace nc::platform
