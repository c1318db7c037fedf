// A simulated camera: TCP listeners on one loopback address, answering each
// request from tables (target or path -> scripted replies) or from a handler,
// behind the camera's authorization, and recording every byte it receives.
#pragma once

#include "camsim/sim_auth.h"
#include "camsim/sim_reply.h"
#include "camsim/sim_request.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace camsim {

struct CameraConfig {
  // "127.0.0.N"; empty: a free 127.0.0.N is chosen.
  std::string address;
  // One listener per port; 0 for an ephemeral port.  Fixed ports such as 80
  // and 554 need root.
  std::vector<uint16_t> ports = {0};
  AuthConfig auth;
  // Bounds of one connection's life.
  int idleTimeoutMs = 10000;     // no request within this time ends it
  int holdTimeoutMs = 30000;     // longest Hold
  size_t maxRequestBytes = 1 << 20;
  int maxRequestsPerConnection = 1000;
  int maxConnections = 64;       // live at one time; more are closed at once
  // A hostile camera: accepts every connection and never reads from it nor
  // answers, until the client closes it, the camera stops or holdTimeoutMs
  // pass.  Its connections are counted (ConnectionCount), with no requests.
  bool neverRead = false;
};

// Answers one request.  Runs on the connection's thread; a handler that
// keeps state of its own guards it.
using Handler = std::function<Reply(const Request&)>;

// The body of a request, read as it arrives, for bodies too large to keep:
// what it reads is not added to the connection's record.
class BodyReader {
 public:
  virtual ~BodyReader() = default;
  // Up to max bytes of the body into buf: their count; 0 once the whole body
  // (its Content-Length) is in; -1 when the client went away, the camera
  // stops or nothing came within timeoutMs.
  virtual long Read(char* buf, size_t max, int timeoutMs) = 0;
  // Waits up to ms without reading; false when the camera stops.
  virtual bool Pause(int ms) = 0;
};

// Answers an authorized request for its path after reading (some of) its
// body itself; the connection closes after the reply.
using BodyHandler = std::function<Reply(const Request&, BodyReader&)>;

class Camera {
 public:
  // Binds and starts listening; throws std::runtime_error when it cannot.
  static std::unique_ptr<Camera> Start(const CameraConfig& config);
  ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // Closes the listeners and every connection and joins every thread.
  void Stop();

  const std::string& address() const { return address_; }
  uint16_t port(size_t listener = 0) const { return ports_.at(listener); }
  // "http://<address>:<port of the first listener>"
  std::string BaseUrl() const;

  // Replies for an exact target (path and query); successive requests take
  // successive replies, the last one repeating.
  void SetReply(const std::string& target, const Reply& reply);
  void SetReplies(const std::string& target, std::vector<Reply> replies);
  // For a path whatever its query, when no exact target matches.
  void SetPathReply(const std::string& path, const Reply& reply);
  // Computes replies for a path; consulted after the tables.
  void SetHandler(const std::string& path, Handler handler);
  // For everything else (a 404 unless set).
  void SetDefaultReply(const Reply& reply);
  // A path answered without authorization.
  void SetPublic(const std::string& path);
  // Requests for this path end with their header: the body is not waited
  // for, whatever length it announces (a long upload).  A Hold reply then
  // records the body as it comes in the connection's bytes.
  void SetStreamedBody(const std::string& path);
  // Requests for this path hand their body to handler instead.
  void SetBodyHandler(const std::string& path, BodyHandler handler);

  void SetAuth(const AuthConfig& auth) { auth_.Configure(auth); }
  AuthConfig auth() const { return auth_.config(); }

  // Snapshots of what was received so far.
  std::vector<ConnectionRecord> Connections() const;
  std::vector<Request> Requests() const;
  size_t ConnectionCount() const;
  void ClearRecords();

  // Waits until that many requests have been received (or answered), or that
  // many connections have ended; false when the time runs out.
  bool WaitForRequests(size_t count, int timeoutMs) const;
  bool WaitForReplies(size_t count, int timeoutMs) const;
  bool WaitForClosedConnections(size_t count, int timeoutMs) const;
  // Waits until pred holds for the connections' records, which it gets in
  // the order the connections were opened; it runs under the camera's lock
  // and must not call back into the camera.
  bool WaitForRecords(const std::function<bool(const std::vector<const ConnectionRecord*>&)>& pred,
                      int timeoutMs) const;

 private:
  explicit Camera(const CameraConfig& config);
  struct Live {
    int fd = -1;
    bool done = false;
    std::thread thread;
  };

  void Listen(size_t index);
  void Serve(Live* live, int connectionId, uint16_t localPort);
  bool ReadRequest(int fd, int connectionId, std::string* pending, Request* out);
  bool SendReply(int fd, int connectionId, const Reply& reply);
  bool SendPieces(int fd, const Reply& reply);
  void Hold(int fd, int connectionId);
  // Waits, reading nothing, until the client closes, the camera stops or holdTimeoutMs pass.
  void HoldUnread(int fd);
  // Waits for the stop signal up to ms; true when stopping.
  bool WaitStop(int ms) const;
  int PollWithStop(int fd, int ms) const;  // 1 readable, 0 time out, -1 stop or error
  Reply Route(Request* request);
  bool Authorize(Request* request);
  BodyHandler BodyHandlerOf(const std::string& path) const;
  bool StreamsBody(const std::string& path) const;
  void NoteReceived(int connectionId, const std::string& bytes);
  void ReapFinished();
  template <typename Pred>
  bool WaitFor(int timeoutMs, Pred pred) const;

  CameraConfig config_;
  std::string address_;
  std::vector<uint16_t> ports_;
  std::vector<int> listenFds_;
  std::vector<std::thread> listeners_;
  int wakeFd_ = -1;
  int claimFd_ = -1;  // the address claim of a camera that picked its address
  Authorizer auth_;

  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::string, std::deque<Reply>> targetReplies_;
  std::map<std::string, Reply> pathReplies_;
  std::map<std::string, Handler> handlers_;
  std::vector<std::string> publicPaths_;
  std::vector<std::string> streamedPaths_;
  std::map<std::string, BodyHandler> bodyHandlers_;
  Reply defaultReply_;
  std::map<int, ConnectionRecord> connections_;
  size_t repliesSent_ = 0;
  std::list<Live> live_;
  int nextConnectionId_ = 1;
};

}  // namespace camsim
