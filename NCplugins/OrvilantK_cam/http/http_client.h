// The camera's blocking HTTP/1.0 client.  Results: 0 failure, non-zero
// success (1, or the count of bytes received when the camera closed the
// connection); socket handles are passed by address, -1 meaning none.
//
// The reply goes to reply[0, *length) and is always followed by a 0 byte.
// *length is the buffer's capacity on entry (0 or less: 3,145,727 bytes of
// reply in a buffer of 3,145,728) and the count of reply bytes on return;
// *headerLength is the offset of the body, 0 while the end of the header was
// not seen.
#pragma once

#include "http/http_conn_mode.h"

// Default reply room when the caller gives no capacity.
constexpr int kHttpDefaultReplyBytes = 0x2FFFFF;

// Sends one GET for url (unless the socket is caller-held, the mode is not
// keep-alive and there is no challenge: then it only reads more of a reply
// still arriving) and reads the reply.  digestChallenge null: Basic
// authorization (credentials in the URL replace user and password); else the
// text of the camera's 401 reply, answered with a Digest header built from
// user and password.  delayMs pauses after sending; timeoutMs bounds each
// wait for a piece of the reply (and the connect).  A wait that runs out
// before any byte arrived is a failure.  A reply that is not a stream must
// be complete (or fill the buffer) within timeoutMs after the pause plus the
// time the buffer takes to fill at 64 KiB/s; one still coming then is a
// failure.  Every wait of the call (connect, send, pause, reply) ends early,
// as a failure, when the calling thread's camera interrupts its requests
// (http/request_interrupt.h).
int HttpRequest(const char* url, const char* user, const char* password, char* reply, int* length,
                int* headerLength, int* socket, HttpConnMode mode, int delayMs, int timeoutMs,
                const char* digestChallenge);

// HttpRequest that answers a Digest challenge: without a socket it probes
// (keep-alive, or stream in stream mode) and, when the camera answers with a
// Digest 401, repeats the request with the Digest header, over the probe's
// connection or, after a 50 ms pause, over a new one when closeBeforeRetry is
// true or the camera said "Connection: close".  The caller closes a handle
// that is not -1 afterwards, in every mode.
int HttpRequestDigest(const char* url, const char* user, const char* password, char* reply,
                      int* length, int* headerLength, int* socket, HttpConnMode mode, int delayMs,
                      int timeoutMs, bool closeBeforeRetry);

// Closes a kept socket that can no longer carry a request (not writable, or
// reset or closed by the camera) and sets the handle to -1.
void CheckKeepAliveSocket(int* socket);
