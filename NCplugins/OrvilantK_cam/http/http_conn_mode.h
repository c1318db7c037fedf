// What a request does with its connection: close it after the reply, keep it
// for a stream that later calls read piece by piece, or keep it alive for the
// next request.
#pragma once

enum HttpConnMode : int {
  HTTP_CLOSE = 0,
  HTTP_STREAM = 1,
  HTTP_KEEPALIVE = 2,
};
