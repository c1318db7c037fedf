/*
 * A worker thread polls one UDP socket, passes each datagram from another address to the answering
 * code and then appends it to a list under a mutex, waking whoever waits on that list. The
 * constructor starts the thread as its last step; if an earlier required step fails, the
 * descriptor stays -1 and sends return false. Callers may send from their own threads while the
 * worker runs, because sending reads just the descriptor and the arguments. Answering comes before
 * capturing, so a request seen in the list has already had its replies attempted.
 */
#include "device_side.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "test_namespace.h"

namespace discsim {
namespace {

// Serves both as the bound port and as the destination, so replies go here whatever source port
// the request came from.
constexpr uint16_t kPort = 49444;
// The pause between two bursts of replies.
constexpr auto kBurstPause = std::chrono::milliseconds(1);

bool Allowed(uint32_t dest) {
  const uint32_t h = ntohl(dest);
  return h == 0xFFFFFFFFu || (h & 0xFFFFFF00u) == 0x0A4D0000u;  // 255.255.255.255 or 10.77.0.0/24
}

}  // namespace

DeviceSide::DeviceSide(std::vector<SimDevice> devices, ReplyBy by, unsigned burst)
    : devices_(std::move(devices)), by_(by), burst_(burst) {
  std::string why;
  if (!InsideTestNamespaces(&why)) return;
  fd_ = DeviceSideUdpSocket();
  if (fd_ < 0) return;
  const int on = 1;
  const int buffer = 4 * 1024 * 1024;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(kPort);
  if (setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      setsockopt(fd_, SOL_SOCKET, SO_BINDTODEVICE, kDeviceLink, std::strlen(kDeviceLink) + 1) != 0 ||
      bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  // The results are ignored on purpose: a smaller buffer than asked for still works, it just holds
  // fewer datagrams of a burst.
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  thread_ = std::thread([this] { Run(); });
}

DeviceSide::~DeviceSide() {
  // An idle Run looks at this flag at least every 20 ms, so the join is short. The socket is
  // closed after the join, because the thread still polls it until then.
  running_ = false;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
}

bool DeviceSide::Send(const std::vector<uint8_t>& bytes, uint32_t dest_ip) {
  if (fd_ < 0 || !Allowed(dest_ip)) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kPort);
  to.sin_addr.s_addr = dest_ip;
  return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(bytes.size());
}

void DeviceSide::SendReplies(uint32_t dest_ip, const uint8_t* source_id8) {
  unsigned n = 0;
  for (const SimDevice& d : devices_) {
    Send(DeviceReply(d, source_id8), dest_ip);
    // With a burst of 50 and 120 devices the pauses fall after replies 50 and 100. The test for 0
    // also keeps the modulo from dividing by zero.
    if (burst_ != 0 && ++n % burst_ == 0) std::this_thread::sleep_for(kBurstPause);
  }
}

void DeviceSide::Answer(const Datagram& request) {
  const uint8_t* b = request.bytes.data();
  // The size test comes first so that the reads up to byte 27 stay in bounds. A request has type 0
  // at offset 4 and an item count of 0 at offset 24; its source id at offset 8 is echoed in the
  // replies.
  const bool isRequest = request.bytes.size() >= 28 && std::memcmp(b, "PMAZ", 4) == 0 && Le32(b + 4) == 0 &&
                         Le32(b + 24) == 0;
  if (!isRequest || devices_.empty()) return;
  ++answered_;
  SendReplies(by_ == ReplyBy::Unicast ? request.from_ip : htonl(INADDR_BROADCAST), b + 8);
}

void DeviceSide::Run() {
  std::vector<uint8_t> buffer(65536);
  const uint32_t own = Ip(kDeviceIp);
  while (running_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0 || from.sin_addr.s_addr == own) continue;  // our own broadcasts come back too
    Datagram d;
    d.bytes.assign(buffer.begin(), buffer.begin() + n);
    d.from_ip = from.sin_addr.s_addr;
    d.from_port = ntohs(from.sin_port);
    // Must run before the datagram is moved into the list, and outside the lock, so that the
    // pauses between bursts do not block Captured or WaitFor.
    Answer(d);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      captured_.push_back(std::move(d));
    }
    changed_.notify_all();
  }
}

std::vector<Datagram> DeviceSide::Captured() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return captured_;
}

bool DeviceSide::WaitFor(const std::function<bool(const std::vector<Datagram>&)>& pred,
                         std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate runs with the mutex held, so it must not call Captured or WaitFor. It is tested
  // before any waiting, so datagrams captured earlier count, and its last result is returned on a
  // timeout.
  return changed_.wait_for(lock, timeout, [&] { return pred(captured_); });
}

}  // namespace discsim
