/*
 * Runs a camera on loopback: one thread per listening port accepts clients, and one thread per
 * connection reads a request, checks credentials, picks a reply from the tables or a handler,
 * sends it and records what happened. A single mutex guards the tables, records and list of live
 * connections, and a condition variable wakes waiting tests when records change. An eventfd,
 * polled beside the sockets, tells the threads to stop. Bind, claim and listen come before the
 * threads start; Stop joins the listeners before the connection threads, then closes the
 * descriptors they polled.
 */
#include "camsim/sim_camera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace camsim {

namespace {

// A socket bound to a loopback address; -1 when the address is not one or
// the port is taken.
int BindLoopback(int type, bool reuseAddress, const std::string& address, uint16_t port) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  // Lets a fixed port be bound again while old connections on it linger in TIME_WAIT. The address
  // claim leaves this off, because there a second bind has to fail.
  if (reuseAddress) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &sin.sin_addr) != 1 ||
      (ntohl(sin.sin_addr.s_addr) >> 24) != 127 ||
      bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Returns the listening descriptor, which the caller must close, or -1 with *bound left as it was.
int BindListener(const std::string& address, uint16_t port, uint16_t* bound) {
  // Non-blocking: a client that gives up between poll and accept must not
  // stall the listener.
  const int fd = BindLoopback(SOCK_STREAM | SOCK_NONBLOCK, true, address, port);
  if (fd < 0) return -1;
  if (listen(fd, 64) != 0) {
    close(fd);
    return -1;
  }
  sockaddr_in sin{};
  socklen_t len = sizeof sin;
  // Port 0 lets the kernel choose, so the real number has to be read back from the socket.
  getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
  *bound = ntohs(sin.sin_port);
  return fd;
}

// Candidate addresses 127.0.0.2-254, starting at a point of this process so
// that test processes running side by side seldom try the same ones.
std::string CandidateAddress(unsigned attempt) {
  // With process id 1000 the start is 7000, 7000 % 253 is 169, and the first candidate is
  // 127.0.0.171. Both next and attempt grow by one per try, so one camera's tries move on by 2;
  // 253 is odd, so 253 such steps still reach each address once, unless another camera starting
  // meanwhile takes numbers in between.
  static std::atomic<unsigned> next{static_cast<unsigned>(getpid()) * 7u};
  const unsigned n = (next.fetch_add(1) + attempt) % 253u + 2u;
  return "127.0.0." + std::to_string(n);
}

// A camera that picks its own address claims it for its lifetime by holding
// a UDP port on it (without SO_REUSEADDR, so a second claim fails): test
// processes run side by side, and a plug-in in one of them probes fixed
// ports (554, 80) on its camera's address, so two cameras of different
// processes must never share one. The claim ends with the process, however
// it ends.
constexpr uint16_t kAddressClaimPort = 47554;

// The returned descriptor is the claim itself: closing it gives the address up. -1 means that the
// address could not be claimed.
int ClaimAddress(const std::string& address) {
  return BindLoopback(SOCK_DGRAM, false, address, kAddressClaimPort);
}

// Accepted sockets are blocking, so this can wait on a client that does not read; Stop ends such a
// wait by shutting the socket down. A size of 0 sends nothing and succeeds.
bool SendBytes(int fd, const char* data, size_t size) {
  while (size > 0) {
    // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE and
    // by default end the whole test process.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Lingering for zero seconds makes close drop unsent data and send a RST, so the client sees a
// reset instead of an orderly end.
void ResetAndClose(int fd) {
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(fd);
}

}  // namespace

std::unique_ptr<Camera> Camera::Start(const CameraConfig& config) {
  std::unique_ptr<Camera> cam(new Camera(config));
  return cam;
}

// Listening sockets are taken all or none per address: if port 80 binds but 554 does not, 80 is
// released along with the claim and the next candidate is tried. A configured address gets a
// single attempt and no claim.
Camera::Camera(const CameraConfig& config) : config_(config) {
  auth_.Configure(config.auth);
  defaultReply_ = Reply::Http(404, "<html><body>404 Not Found</body></html>");
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw std::runtime_error("camsim: eventfd failed");
  const unsigned attempts = config.address.empty() ? 253 : 1;
  for (unsigned a = 0; a < attempts && listenFds_.empty(); ++a) {
    const std::string address = config.address.empty() ? CandidateAddress(a) : config.address;
    const int claim = config.address.empty() ? ClaimAddress(address) : -1;
    if (config.address.empty() && claim < 0) continue;
    std::vector<int> fds;
    std::vector<uint16_t> ports;
    for (uint16_t p : config.ports) {
      uint16_t bound = 0;
      const int fd = BindListener(address, p, &bound);
      if (fd < 0) break;
      fds.push_back(fd);
      ports.push_back(bound);
    }
    if (fds.size() == config.ports.size()) {
      address_ = address;
      listenFds_ = fds;
      ports_ = ports;
      claimFd_ = claim;
    } else {
      for (int fd : fds) close(fd);
      if (claim >= 0) close(claim);
    }
  }
  if (listenFds_.empty()) {
    // The destructor does not run for a constructor that throws, so the descriptor is closed by
    // hand.
    close(wakeFd_);
    throw std::runtime_error("camsim: cannot listen on " +
                             (config.address.empty() ? std::string("a 127.0.0.N address") : config.address));
  }
  // Started last, since Listen reads listenFds_ and ports_ without a lock and relies on them no
  // longer changing.
  for (size_t i = 0; i < listenFds_.size(); ++i) listeners_.emplace_back([this, i] { Listen(i); });
}

Camera::~Camera() { Stop(); }

// A second call returns at once, so the destructor has nothing left to do after an explicit Stop.
// Must not be called from a handler, whose own thread is among those joined here.
void Camera::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return;
    stopping_ = true;
  }
  // Nothing reads the eventfd back, so it stays readable and one write wakes all threads that poll
  // it, now or later.
  const uint64_t one = 1;
  (void)!write(wakeFd_, &one, sizeof one);
  // Once the listeners are joined no new entry can join live_, so the sweep below misses no
  // connection.
  for (auto& t : listeners_) t.join();
  for (int fd : listenFds_) close(fd);
  // Connection threads see the wake-up too; shutting their sockets down ends
  // a blocking send as well.
  std::list<Live> live;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Serve closes its descriptor and sets fd to -1 under this same lock, so the shutdown cannot
    // hit a number that has since been reused for another file.
    for (auto& l : live_) shutdown(l.fd, SHUT_RDWR);
    // Splicing moves the list nodes without copying them, so the Live pointers held by the running
    // threads stay valid.
    live.splice(live.end(), live_);
  }
  // Joined without the lock, because Serve needs it to record its end; holding it here would
  // deadlock.
  for (auto& l : live) l.thread.join();
  close(wakeFd_);
  if (claimFd_ >= 0) close(claimFd_);
  changed_.notify_all();
}

std::string Camera::BaseUrl() const { return "http://" + address_ + ":" + std::to_string(port(0)); }

void Camera::SetReply(const std::string& target, const Reply& reply) { SetReplies(target, {reply}); }

// Replaces whatever was left of an earlier script for the target. An empty list makes Route pass
// on to the path tables, as if no script were set.
void Camera::SetReplies(const std::string& target, std::vector<Reply> replies) {
  std::lock_guard<std::mutex> lock(mu_);
  targetReplies_[target] = std::deque<Reply>(replies.begin(), replies.end());
}

void Camera::SetPathReply(const std::string& path, const Reply& reply) {
  std::lock_guard<std::mutex> lock(mu_);
  pathReplies_[path] = reply;
}

void Camera::SetHandler(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  handlers_[path] = std::move(handler);
}

void Camera::SetDefaultReply(const Reply& reply) {
  std::lock_guard<std::mutex> lock(mu_);
  defaultReply_ = reply;
}

void Camera::SetPublic(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  publicPaths_.push_back(path);
}

void Camera::SetStreamedBody(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  streamedPaths_.push_back(path);
}

void Camera::SetBodyHandler(const std::string& path, BodyHandler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  bodyHandlers_[path] = std::move(handler);
}

// Hands out a copy, so the handler can run without the lock and survives being replaced meanwhile.
// An empty function means there is none for this path.
BodyHandler Camera::BodyHandlerOf(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = bodyHandlers_.find(path);
  return it == bodyHandlers_.end() ? BodyHandler() : it->second;
}

std::vector<ConnectionRecord> Camera::Connections() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<ConnectionRecord> out;
  for (const auto& c : connections_) out.push_back(c.second);
  return out;
}

std::vector<Request> Camera::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<Request> out;
  for (const auto& c : connections_) out.insert(out.end(), c.second.requests.begin(), c.second.requests.end());
  // Requests were gathered connection by connection; sorting by arrival interleaves them, and
  // equal times keep the order of the connections.
  std::stable_sort(out.begin(), out.end(),
                   [](const Request& a, const Request& b) { return a.receivedAt < b.receivedAt; });
  return out;
}

size_t Camera::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return connections_.size();
}

void Camera::ClearRecords() {
  std::lock_guard<std::mutex> lock(mu_);
  connections_.clear();
  repliesSent_ = 0;
}

// pred runs with mu_ held and must not lock it again. It is tested before the first wait, so a
// condition that already holds returns at once, and the result is its value when the time runs
// out.
template <typename Pred>
bool Camera::WaitFor(int timeoutMs, Pred pred) const {
  std::unique_lock<std::mutex> lock(mu_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}

bool Camera::WaitForRequests(size_t count, int timeoutMs) const {
  return WaitFor(timeoutMs, [&] {
    size_t n = 0;
    for (const auto& c : connections_) n += c.second.requests.size();
    return n >= count;
  });
}

// Counts attempts as well as complete replies: Serve adds one after sending ends, even when the
// reply was cut short or the client had gone.
bool Camera::WaitForReplies(size_t count, int timeoutMs) const {
  return WaitFor(timeoutMs, [&] { return repliesSent_ >= count; });
}

bool Camera::WaitForClosedConnections(size_t count, int timeoutMs) const {
  return WaitFor(timeoutMs, [&] {
    return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(),
                                             [](const auto& c) { return c.second.closed; })) >= count;
  });
}

bool Camera::WaitForRecords(
    const std::function<bool(const std::vector<const ConnectionRecord*>&)>& pred,
    int timeoutMs) const {
  // The pointers lead into the live map and are good only while pred runs; a predicate that keeps
  // them would read records that may change or be cleared.
  return WaitFor(timeoutMs, [&] {
    std::vector<const ConnectionRecord*> records;
    for (const auto& c : connections_) records.push_back(&c.second);
    return pred(records);
  });
}

// A delay of 0 returns false without looking at the stop signal, so pieces without a delay cost no
// poll. A failing poll counts as stopping.
bool Camera::WaitStop(int ms) const {
  if (ms <= 0) return false;
  pollfd p{wakeFd_, POLLIN, 0};
  int n;
  do {
    n = poll(&p, 1, ms);
  } while (n < 0 && errno == EINTR);
  return n != 0;
}

int Camera::PollWithStop(int fd, int ms) const {
  pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  int n;
  do {
    n = poll(p, 2, ms);
  } while (n < 0 && errno == EINTR);
  // Stop wins over data that is ready. A client that hung up counts as readable here, and the recv
  // that follows finds out.
  if (n < 0 || p[1].revents != 0) return -1;
  return n == 0 ? 0 : 1;
}

// Each finished entry is moved out under the lock, so two listeners cannot join the same thread.
// The joins are short, since done is set in Serve's last locked block.
void Camera::ReapFinished() {
  std::list<Live> finished;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = live_.begin(); it != live_.end();) {
      // Taken before the splice, after which it belongs to the other list and its successor would
      // be the wrong one.
      auto next = std::next(it);
      if (it->done) finished.splice(finished.end(), live_, it);
      it = next;
    }
  }
  for (auto& l : finished) l.thread.join();
}

void Camera::Listen(size_t index) {
  const int lfd = listenFds_[index];
  for (;;) {
    // The 500 ms limit lets finished threads be reaped even when nobody connects; accept4 then
    // reports EAGAIN and the loop goes on.
    if (PollWithStop(lfd, 500) < 0) return;
    ReapFinished();
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = accept4(lfd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors or the like: do not spin on a listener that stays readable.
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && WaitStop(20)) return;
      continue;
    }
    std::lock_guard<std::mutex> lock(mu_);
    // Checked under the lock that also covers the insertion, so listeners cannot overshoot the
    // limit together. With a limit of 64 the 65th client is accepted and closed without an id or a
    // record. Finished connections not yet reaped still count.
    if (stopping_ || static_cast<int>(live_.size()) >= config_.maxConnections) {
      close(fd);
      continue;
    }
    const int id = nextConnectionId_++;
    ConnectionRecord& rec = connections_[id];
    rec.id = id;
    rec.localPort = ports_[index];
    rec.openedAt = Clock::now();
    live_.emplace_back();
    // A list keeps its elements in place, so this pointer holds while others come and go. The
    // thread needs mu_ to mark itself done, so nobody can reap the entry before its thread member
    // is assigned.
    Live* l = &live_.back();
    l->fd = fd;
    l->thread = std::thread([this, l, id, port = ports_[index]] { Serve(l, id, port); });
    changed_.notify_all();
  }
}

void Camera::NoteReceived(int connectionId, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = connections_.find(connectionId);
  // After ClearRecords the connection may have no record; its bytes are then dropped.
  if (it != connections_.end()) it->second.received += bytes;
  changed_.notify_all();
}

// Takes one request off the front of *pending, reading more as needed. With a 120-byte header, a
// body length of 30 and 170 bytes pending, raw gets 150, body the last 30 of those, and 20 stay
// for the next call. False makes Serve close without a reply.
bool Camera::ReadRequest(int fd, int connectionId, std::string* pending, Request* out) {
  // One deadline for the whole request, so a client trickling bytes does not gain time with each
  // read.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(config_.idleTimeoutMs);
  size_t headerEnd = 0;
  long bodyLength = 0;
  for (;;) {
    if (headerEnd == 0) {
      headerEnd = RequestHeaderEnd(*pending);
      if (headerEnd != 0) {
        ParseRequestHead(*pending, headerEnd, out);
        // With a length of 0 the request is complete at its header; body bytes that came along
        // stay in *pending, where ConnectionBody picks them up first.
        bodyLength = StreamsBody(out->Path()) ? 0 : RequestBodyLength(*out);
        if (bodyLength < 0 || static_cast<size_t>(bodyLength) > config_.maxRequestBytes) return false;
      }
    }
    if (headerEnd != 0 && pending->size() >= headerEnd + static_cast<size_t>(bodyLength)) break;
    // Comes after the completeness test, so later requests already queued behind a whole one do
    // not make it fail.
    if (pending->size() > config_.maxRequestBytes) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || PollWithStop(fd, static_cast<int>(left)) <= 0) return false;
    char buf[16384];
    ssize_t n;
    do {
      n = recv(fd, buf, sizeof buf, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    const std::string piece(buf, static_cast<size_t>(n));
    NoteReceived(connectionId, piece);
    *pending += piece;
  }
  const size_t total = headerEnd + static_cast<size_t>(bodyLength);
  out->raw = pending->substr(0, total);
  out->body = pending->substr(headerEnd, static_cast<size_t>(bodyLength));
  pending->erase(0, total);
  out->receivedAt = Clock::now();
  return true;
}

bool Camera::StreamsBody(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  return std::find(streamedPaths_.begin(), streamedPaths_.end(), path) != streamedPaths_.end() ||
         bodyHandlers_.count(path) != 0;
}

// Goes through the lock only for the public paths; auth_ has a mutex of its own. Serve calls this
// itself for body handler paths and Route does for the others, so a request is checked once.
bool Camera::Authorize(Request* request) {
  bool isPublic;
  {
    std::lock_guard<std::mutex> lock(mu_);
    isPublic = std::find(publicPaths_.begin(), publicPaths_.end(), request->Path()) != publicPaths_.end();
  }
  if (isPublic || auth_.Check(*request, &request->authProblem)) return true;
  request->authorized = false;
  return false;
}

// Order of choice: credentials, exact target, path reply, path handler, default. A target's script
// thus hides a handler set for the same path.
Reply Camera::Route(Request* request) {
  if (!Authorize(request)) return auth_.Challenge();
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto t = targetReplies_.find(request->target);
    if (t != targetReplies_.end() && !t->second.empty()) {
      Reply r = t->second.front();
      // The last reply is kept: a script of A, B answers three requests with A, B, B.
      if (t->second.size() > 1) t->second.pop_front();
      return r;
    }
    auto p = pathReplies_.find(request->Path());
    if (p != pathReplies_.end()) return p->second;
    auto h = handlers_.find(request->Path());
    if (h == handlers_.end()) return defaultReply_;
    handler = h->second;
  }
  // Called without the lock, so a slow handler does not hold up other connections and may itself
  // use the camera's setters.
  return handler(*request);
}

namespace {

// Lets a reply's stream function write for as long as it likes while what the client sends
// meanwhile is still recorded. Keeps references to poll and note, which must outlive it.
class ConnectionStream final : public ReplyStream {
 public:
  ConnectionStream(int fd, const std::function<int(int)>& poll,
                   const std::function<void(const std::string&)>& note)
      : fd_(fd), poll_(poll), note_(note) {}
  bool Write(const std::string& bytes) override { return SendBytes(fd_, bytes.data(), bytes.size()); }
  bool Wait(int ms) override {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Once the time is up this polls with 0, which still notices a stop and takes in bytes that
      // have already arrived.
      const int r = poll_(left > 0 ? static_cast<int>(left) : 0);
      if (r < 0) return false;
      if (r == 0) return true;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      note_(std::string(buf, static_cast<size_t>(n)));
    }
  }

 private:
  int fd_;
  const std::function<int(int)>& poll_;
  const std::function<void(const std::string&)>& note_;
};

// The body behind a request header: first what came along with the header,
// then straight from the socket.
class ConnectionBody final : public BodyReader {
 public:
  ConnectionBody(int fd, std::string* pending, uint64_t length,
                 const std::function<int(int)>& poll, const std::function<bool(int)>& pause)
      : fd_(fd), pending_(pending), left_(length), poll_(poll), pause_(pause) {}
  long Read(char* buf, size_t max, int timeoutMs) override {
    if (left_ == 0) return 0;
    // Keeps a read within the body: with 100 bytes left and room for 4096, at most 100 are taken,
    // and anything behind the body is not touched.
    max = static_cast<size_t>(std::min<uint64_t>(max, left_));
    // Returns just what is on hand instead of waiting to fill buf, so a short count does not mean
    // the body has ended.
    if (!pending_->empty()) {
      const size_t n = std::min(max, pending_->size());
      std::memcpy(buf, pending_->data(), n);
      pending_->erase(0, n);
      left_ -= n;
      return static_cast<long>(n);
    }
    if (poll_(timeoutMs) <= 0) return -1;
    ssize_t n;
    do {
      n = recv(fd_, buf, max, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return -1;
    left_ -= static_cast<uint64_t>(n);
    return static_cast<long>(n);
  }
  bool Pause(int ms) override { return pause_(ms); }

 private:
  int fd_;
  std::string* pending_;
  uint64_t left_;
  const std::function<int(int)>& poll_;
  const std::function<bool(int)>& pause_;
};

}  // namespace

// True means that the connection may go on to what reply.end asks for; false makes Serve close it.
bool Camera::SendReply(int fd, int connectionId, const Reply& reply) {
  if (!SendPieces(fd, reply)) return false;
  if (!reply.stream) return true;
  // Named locals, because the stream stores references to them; temporaries would be gone before
  // it ran.
  const std::function<int(int)> poll = [this, fd](int ms) { return PollWithStop(fd, ms); };
  const std::function<void(const std::string&)> note = [this, connectionId](const std::string& b) {
    NoteReceived(connectionId, b);
  };
  ConnectionStream stream(fd, poll, note);
  reply.stream(stream);
  // A streamed reply ends its connection whatever reply.end says.
  return false;
}

// A negative closeAfterBytes means no limit. With 10 and pieces of 6 and 8 bytes, 6 and then 4 go
// out and the result is false. With 0 the first piece's delay still passes, then nothing is sent.
bool Camera::SendPieces(int fd, const Reply& reply) {
  long budget = reply.closeAfterBytes;
  for (const ReplyPiece& piece : reply.pieces) {
    if (WaitStop(piece.delayMs)) return false;
    size_t n = piece.bytes.size();
    if (budget >= 0) n = std::min(n, static_cast<size_t>(budget));
    if (!SendBytes(fd, piece.bytes.data(), n)) return false;
    if (budget >= 0) {
      budget -= static_cast<long>(n);
      if (budget == 0) return false;
    }
  }
  return true;
}

// Keeps the connection open after a reply and records what arrives, until the client closes, the
// camera stops or the time is up. The limit covers the whole hold and is not renewed by new bytes.
void Camera::Hold(int fd, int connectionId) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(config_.holdTimeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || PollWithStop(fd, static_cast<int>(left)) <= 0) return;
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    NoteReceived(connectionId, std::string(buf, static_cast<size_t>(n)));
  }
}

void Camera::HoldUnread(int fd) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(config_.holdTimeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    // Only the client's close wakes this up: bytes it sent stay unread.
    pollfd p[2] = {{fd, POLLRDHUP, 0}, {wakeFd_, POLLIN, 0}};
    const int n = poll(p, 2, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n != 0) return;
  }
}

// Owns the descriptor from here to the close at the end; each way out of the loop leads through
// that last block.
void Camera::Serve(Live* live, int connectionId, uint16_t localPort) {
  const int fd = live->fd;
  std::string pending;
  bool reset = false;
  if (config_.neverRead) HoldUnread(fd);
  for (int index = 0; index < config_.maxRequestsPerConnection && !config_.neverRead; ++index) {
    Request request;
    if (!ReadRequest(fd, connectionId, &pending, &request)) break;
    request.connection = connectionId;
    request.index = index;
    request.localPort = localPort;
    BodyHandler bodyHandler = BodyHandlerOf(request.Path());
    Reply reply;
    if (bodyHandler && !Authorize(&request)) {
      // The unread body behind it is no next request.
      bodyHandler = nullptr;
      reply = auth_.Challenge();
      reply.end = ReplyEnd::Close;
    } else if (!bodyHandler) {
      reply = Route(&request);
    }
    {
      // Recorded before the reply goes out or a body handler starts, so a test can wait for the
      // request while its upload is still running.
      std::lock_guard<std::mutex> lock(mu_);
      connections_[connectionId].requests.push_back(request);
      changed_.notify_all();
    }
    if (bodyHandler) {
      const long length = RequestBodyLength(request);
      const std::function<int(int)> poll = [this, fd](int ms) { return PollWithStop(fd, ms); };
      const std::function<bool(int)> pause = [this](int ms) { return !WaitStop(ms); };
      ConnectionBody body(fd, &pending, length > 0 ? static_cast<uint64_t>(length) : 0, poll,
                          pause);
      reply = bodyHandler(request, body);
      // What is left of the body cannot be told from a next request.
      if (reply.end == ReplyEnd::KeepAlive) reply.end = ReplyEnd::Close;
    }
    const bool sentAll = SendReply(fd, connectionId, reply);
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto& reqs = connections_[connectionId].requests;
      // ClearRecords may have emptied the list while the reply was being sent.
      if (!reqs.empty()) reqs.back().repliedAt = Clock::now();
      ++repliesSent_;
      changed_.notify_all();
    }
    if (!sentAll) break;
    if (reply.end == ReplyEnd::Reset) {
      reset = true;
      break;
    }
    if (reply.end == ReplyEnd::Hold) Hold(fd, connectionId);
    if (reply.end != ReplyEnd::KeepAlive) break;
  }
  {
    // Closing under the lock pairs with the shutdown in Stop, and means the descriptor is already
    // closed when a waiter sees the record as closed. Once done is set and the lock released, the
    // entry may be reaped, so it must not be touched after this block.
    std::lock_guard<std::mutex> lock(mu_);
    auto it = connections_.find(connectionId);
    if (it != connections_.end()) {
      it->second.closed = true;
      it->second.closedAt = Clock::now();
    }
    if (reset) {
      ResetAndClose(fd);
    } else {
      close(fd);
    }
    live->fd = -1;
    live->done = true;
    changed_.notify_all();
  }
}

}  // namespace camsim
