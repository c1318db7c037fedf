/*
 * Runs one Digest-capable GET into a caller's CgiReply and builds the URLs for such requests.
 */
#include "cgi_request.h"

#include "http/http_client.h"
#include "http/socket_io.h"

namespace velmora {

bool CgiGet(const std::string& url, const char* user, const char* password, int capacity,
            int delayMs, int timeoutMs, CgiReply* reply) {
  reply->buffer.assign(static_cast<std::size_t>(capacity), 0);
  // Carries the capacity in and the received byte count out.
  reply->length = capacity;
  reply->headerLength = 0;
  int socket = -1;
  const int ok = HttpRequestDigest(url.c_str(), user, password, reply->buffer.data(),
                                   &reply->length, &reply->headerLength, &socket, HTTP_CLOSE,
                                   delayMs, timeoutMs, false);
  // The socket is still open if the client left a descriptor here; closing it before the result
  // check covers failed exchanges too.
  if (socket != -1) nc::http::CloseSocket(&socket);
  if (ok == 0 || reply->length <= 0) {
    reply->length = 0;
    return false;
  }
  return true;
}

std::string CameraRequestUrl(const std::string& ipText, uint16_t port, const char* path) {
  std::string url = "http://" + ipText;
  if (port != 0 && port != 80) url += ":" + std::to_string(port);
  return url + path;
}

}  // namespace velmora
