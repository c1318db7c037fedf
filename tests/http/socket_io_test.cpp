// The socket layer's promises: a connect that is never answered is bounded,
// a dead peer raises no SIGPIPE, descriptors above 1024 work, and signals
// neither break nor stretch a wait.
#include "camsim/sim_camera.h"
#include "client_call.h"
#include "http/socket_io.h"
#include "loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using camsim::Camera;
using camsim::CameraConfig;
using camsim::Reply;
using httptest::Call;
using httptest::CallArgs;

// A loopback listener that never accepts, its queue filled so that the
// kernel drops every further SYN.
class FullBacklogListener {
 public:
  // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname reads back so
  // that the test can build its URL.
  FullBacklogListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    // On Linux a backlog of 0 still queues one finished connection, so a single filler is not
    // enough; four overfill it.
    listen(fd_, 0);
    socklen_t len = sizeof sin;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&sin), &len);
    port_ = ntohs(sin.sin_port);
    for (int i = 0; i < 4; ++i) {
      // Non-blocking, because a connect whose SYN is dropped would otherwise hang the constructor.
      // The sockets stay open until the destructor, since the queue has to stay full for the whole
      // test.
      const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(c, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
      fillers_.push_back(c);
    }
    // Let the handshakes that fit complete.
    usleep(100000);
  }
  ~FullBacklogListener() {
    for (int c : fillers_) close(c);
    close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::vector<int> fillers_;
};

TEST(SocketIo, ConnectToAPeerThatNeverAnswersIsBounded) {
  FullBacklogListener listener;
  CallArgs a;
  a.url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/x";
  a.timeoutMs = 300;
  const auto r = Call(a);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.socket, -1);
  // The lower bound shows that the call really waited for its 300 ms and was not refused at once;
  // it leaves 50 ms for timer slack.
  EXPECT_GE(r.elapsedMs, 250);
  EXPECT_LT(r.elapsedMs, 2000);
}

TEST(SocketIo, ConnectRefusedFailsAtOnce) {
  CallArgs a;
  a.url = "http://127.0.0.1:" + std::to_string(httptest::UnusedLoopbackPort()) + "/x";
  const auto r = Call(a);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.socket, -1);
  EXPECT_LT(r.elapsedMs, 1000);
}

TEST(SocketIo, SendingToAClosedPeerRaisesNoSignal) {
  // The default action of SIGPIPE ends the process, so a send that raises it would kill the whole
  // test run instead of going unnoticed under an inherited ignore.
  signal(SIGPIPE, SIG_DFL);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  close(pair[1]);
  EXPECT_FALSE(nc::http::SendAll(pair[0], "GET / HTTP/1.0\r\n\r\n", 1000));
  // A write to this socket would not block but fail at once; WritableNow has to tell that from a
  // usable connection.
  EXPECT_FALSE(nc::http::WritableNow(pair[0]));
  close(pair[0]);
}

// An fd_set of select() ends at descriptor 1023, so a wait built on it could not serve these
// sockets. The kernel hands out the lowest free number: once /dev/null fills everything up to
// 1030, each new socket lies above that.
TEST(SocketIo, WorksOnDescriptorsAbove1024) {
  rlimit lim{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
  if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < 1200) GTEST_SKIP() << "descriptor limit too low";
  const rlimit saved = lim;
  // Only the soft limit is raised, and never lowered; 1200 leaves room above 1030 for the sockets
  // of the camera and the call.
  lim.rlim_cur = std::max<rlim_t>(lim.rlim_cur, 1200);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lim), 0);
  std::vector<int> filler;
  while (true) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    filler.push_back(fd);
    if (fd >= 1030) break;
  }
  {
    auto cam = Camera::Start(CameraConfig{});
    cam->SetDefaultReply(Reply::Pieces({{50, "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"}}));
    CallArgs a;
    a.url = cam->BaseUrl() + "/x";
    // Keep-alive makes the call hand its socket back, so its number can be checked.
    a.mode = HTTP_KEEPALIVE;
    const auto r = Call(a);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.reply, "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_GT(r.socket, 1024);
    if (r.socket != -1) close(r.socket);
  }
  for (int fd : filler) close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
}

// Does nothing, but has to be installed: an ignored signal would not interrupt a call, and the
// default action of SIGUSR1 would end the process.
void OnSignal(int) {}

// Interrupts the calling thread with SIGUSR1 every few milliseconds while alive.
class SignalStorm {
 public:
  // Aims at the thread that constructs it, so it must be created on the thread whose waits are
  // tested. The handler is in place before the first signal is sent.
  SignalStorm() : target_(pthread_self()) {
    struct sigaction sa{};
    sa.sa_handler = OnSignal;  // no SA_RESTART: every blocking call sees EINTR
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, &saved_);
    thread_ = std::thread([this] {
      // 500 rounds of 5 ms keep the signals coming for at least 2.5 s, longer than both waits of
      // the test together.
      for (int i = 0; i < 500 && !stop_; ++i) {
        pthread_kill(target_, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~SignalStorm() {
    stop_ = true;
    // The sender has to be finished before the old handler returns, or a late SIGUSR1 could meet
    // the default action and end the process.
    thread_.join();
    sigaction(SIGUSR1, &saved_, nullptr);
  }

 private:
  pthread_t target_;
  struct sigaction saved_{};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(SocketIo, SignalsNeitherBreakNorStretchAWait) {
  auto cam = Camera::Start(CameraConfig{});
  cam->SetReply("/slow", Reply::Pieces({{300, "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\ndone"}},
                                       camsim::ReplyEnd::Hold));
  cam->SetReply("/silent", Reply::NeverAnswer());
  SignalStorm storm;
  CallArgs a;
  a.url = cam->BaseUrl() + "/slow";
  a.timeoutMs = 2000;
  auto r = Call(a);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.reply, "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\ndone");
  a.url = cam->BaseUrl() + "/silent";
  // A wait that gave up at the first signal would end well before 240 ms; one that began its 250
  // ms anew after each signal, about every 5 ms, would last as long as the storm and pass 1000 ms.
  a.timeoutMs = 250;
  r = Call(a);
  EXPECT_EQ(r.result, 0);
  EXPECT_GE(r.elapsedMs, 240);
  EXPECT_LT(r.elapsedMs, 1000);
}

}  // namespace
