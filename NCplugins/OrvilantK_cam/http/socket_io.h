// The blocking TCP operations of the HTTP client on POSIX sockets: every
// wait bounded (poll, no descriptor limit) and ended early by an interrupt
// of the current camera's requests (request_interrupt.h), every send
// without SIGPIPE, calls interrupted by a signal resumed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nc::http {

enum class WaitResult { Ready, TimedOut, Error, Interrupted };

// Waits up to timeoutMs (0: only looks) for the socket to have bytes, an end
// of stream or an error to report.
WaitResult WaitReadable(int fd, int timeoutMs);

// True when the socket can be written now and the peer has neither reset nor
// closed it.
bool WritableNow(int fd);

// A connected IPv4 TCP socket in blocking mode with send and receive
// timeouts of sendTimeoutMs and receiveTimeoutMs, or -1.  The connect itself
// waits at most connectTimeoutMs.
int OpenConnection(uint32_t addrNetOrder, uint16_t port, int connectTimeoutMs, int sendTimeoutMs,
                   int receiveTimeoutMs);

// Sends every byte; a camera that takes none for sendTimeoutMs ends it.
bool SendAll(int fd, const std::string& bytes, int sendTimeoutMs);

// One receive of up to room bytes: the count, 0 when the peer closed, -1 on error.
long ReceiveSome(int fd, char* into, size_t room);

// Closes the socket and sets the handle to -1; nothing for -1.
void CloseSocket(int* fd);

}  // namespace nc::http
