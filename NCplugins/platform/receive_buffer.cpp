#include "platform/receive_buffer.h"

#include <sys/socket.h>

namespace nc::platform {

bool RequestReceiveBuffer(int fd, int bytes) {
  // SO_RCVBUFFORCE needs CAP_NET_ADMIN; without it the kernel refuses it and
  // the ordinary request is cut to the cap.
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) return true;
  return setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

}  // namespace nc::platform
