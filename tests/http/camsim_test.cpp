// The camera simulator checked with a client that no one here wrote
// (libcurl): authorization, scripted replies, records, and a clean stop.
#include "camsim/sim_camera.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using camsim::AuthMode;
using camsim::Camera;
using camsim::CameraConfig;
using camsim::QopForm;
using camsim::Reply;
using camsim::ReplyEnd;

// Checks the simulated camera from the outside, with libcurl as the client. A typical test starts
// its own camera, sets replies by target or path, fetches them with CurlGet and then compares the
// camera's records of requests and connections. The last test does the same with the stand-alone
// program, which tells its address through a pipe. Append collects the body for CurlGet and must
// return the full byte count, because libcurl takes a different number as a write error and stops
// the transfer.
size_t Append(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// status stays 0 when no response line arrived, so code has to tell why.
struct CurlResult {
  CURLcode code;
  long status;
  std::string body;
};

// A scheme of 0 sends no credentials at all. Each call uses a handle of its own, so it also opens
// its own connection.
CurlResult CurlGet(const std::string& url, long authScheme, const std::string& userpwd, long timeoutMs = 3000) {
  CURL* h = curl_easy_init();
  CurlResult r{CURLE_OK, 0, {}};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  // Keeps libcurl from using signals for timeouts, which matters because one test calls this from
  // a second thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Ignores proxy settings in the environment, which could otherwise draw the loopback requests
  // away from the camera.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  if (authScheme != 0) {
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, authScheme);
    curl_easy_setopt(h, CURLOPT_USERPWD, userpwd.c_str());
  }
  r.code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
  curl_easy_cleanup(h);
  return r;
}

// User and password stay at the defaults of CameraConfig, and the tests count on those being admin
// and secret.
std::unique_ptr<Camera> AuthCamera(AuthMode mode, QopForm qop = QopForm::Quoted, bool close = false) {
  CameraConfig config;
  config.auth.mode = mode;
  config.auth.digest.qop = qop;
  config.auth.digest.algorithm = true;
  config.auth.digest.opaque = "opaque-value";
  config.auth.digest.connectionClose = close;
  auto cam = Camera::Start(config);
  cam->SetDefaultReply(Reply::Http(200, "inside", {{"Connection", "close"}}));
  return cam;
}

TEST(CamSim, DigestVerifiesAnIndependentClient) {
  for (QopForm qop : {QopForm::Quoted, QopForm::Absent, QopForm::List}) {
    for (bool close : {false, true}) {
      // Folds both loop values into one number: a form with value 2 and close set shows as 21.
      SCOPED_TRACE(static_cast<int>(qop) * 10 + close);
      auto cam = AuthCamera(AuthMode::Digest, qop, close);
      auto ok = CurlGet(cam->BaseUrl() + "/a/b.cgi?x=1", CURLAUTH_DIGEST, "admin:secret");
      EXPECT_EQ(ok.code, CURLE_OK);
      EXPECT_EQ(ok.status, 200);
      EXPECT_EQ(ok.body, "inside");
      auto bad = CurlGet(cam->BaseUrl() + "/a/b.cgi?x=1", CURLAUTH_DIGEST, "admin:other");
      EXPECT_EQ(bad.status, 401);
      const auto requests = cam->Requests();
      // Each of the two fetches takes at least two requests, one that gets the challenge and one
      // that answers it. The check also protects the fixed indices below.
      ASSERT_GE(requests.size(), 4u);
      EXPECT_FALSE(requests[0].authorized);
      EXPECT_TRUE(requests[1].authorized) << requests[1].authProblem;
      // A wrong password changes nothing but the computed response field, so that is the one the
      // camera must name.
      EXPECT_EQ(requests.back().authProblem, "response");
    }
  }
}

TEST(CamSim, BasicVerifiesAnIndependentClient) {
  auto cam = AuthCamera(AuthMode::Basic);
  EXPECT_EQ(CurlGet(cam->BaseUrl() + "/x", CURLAUTH_BASIC, "admin:secret").status, 200);
  EXPECT_EQ(CurlGet(cam->BaseUrl() + "/x", CURLAUTH_BASIC, "admin:wrong").status, 401);
  EXPECT_EQ(CurlGet(cam->BaseUrl() + "/x", 0, "").status, 401);
  // Opens this one path without credentials while the rest of the camera stays protected.
  cam->SetPublic("/open");
  EXPECT_EQ(CurlGet(cam->BaseUrl() + "/open", 0, "").status, 200);
}

TEST(CamSim, ScriptedRepliesAndRecords) {
  auto cam = Camera::Start(CameraConfig{});
  // The queue is used up in order and its last reply then repeats, hence "first", "second",
  // "second" below.
  cam->SetReplies("/seq?n=1", {Reply::Http(200, "first"), Reply::Http(200, "second")});
  // Answers a query that has no reply of its own: "/seq?n=2" lands here, while "/seq?n=1" keeps
  // its queue.
  cam->SetPathReply("/seq", Reply::Http(200, "any query"));
  cam->SetHandler("/echo", [](const camsim::Request& r) { return Reply::Http(200, r.target); });
  // The header gives no length and the version is 1.0, so the body ends when the connection
  // closes.
  cam->SetReply("/slow", Reply::Pieces({{0, "HTTP/1.0 200 OK\r\n\r\n"}, {100, "late"}}));
  EXPECT_EQ(CurlGet(cam->BaseUrl() + "/seq?n=1", 0, "").body, "first");
  EXPECT_EQ(CurlGet(cam->BaseUrl() + "/seq?n=1", 0, "").body, "second");
  EXPECT_EQ(CurlGet(cam->BaseUrl() + "/seq?n=1", 0, "").body, "second");
  EXPECT_EQ(CurlGet(cam->BaseUrl() + "/seq?n=2", 0, "").body, "any query");
  EXPECT_EQ(CurlGet(cam->BaseUrl() + "/echo?z", 0, "").body, "/echo?z");
  auto nf = CurlGet(cam->BaseUrl() + "/nothing", 0, "");
  EXPECT_EQ(nf.status, 404);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(CurlGet(cam->BaseUrl() + "/slow", 0, "").body, "late");
  // Shows that the second piece was really held back. There is no upper limit, since a busy
  // machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));

  const auto requests = cam->Requests();
  // Three fetches of n=1, one of n=2, then echo, nothing and slow make seven, each on its own
  // connection. That allows pairing requests with connections by index.
  ASSERT_EQ(requests.size(), 7u);
  const auto conns = cam->Connections();
  ASSERT_EQ(conns.size(), 7u);
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].connection, conns[i].id);
    EXPECT_EQ(requests[i].method, "GET");
    EXPECT_EQ(requests[i].raw, conns[i].received);  // every byte, nothing more
    EXPECT_EQ(requests[i].Header("host"), cam->address() + ":" + std::to_string(cam->port()));
    EXPECT_LE(conns[i].openedAt, requests[i].receivedAt);
    EXPECT_LE(requests[i].receivedAt, requests[i].repliedAt);
  }
}

TEST(CamSim, PathOfOriginAndAbsoluteTargets) {
  camsim::Request r;
  // A target with a scheme loses its scheme and host, and becomes "/" when no path follows. A
  // "://" inside the query must not count as a scheme, and an empty target stays empty.
  for (const auto& c : std::vector<std::pair<std::string, std::string>>{
           {"/a/b.cgi?x=1", "/a/b.cgi"},
           {"rtsp://127.0.0.5:554/media/video1?audio=1", "/media/video1"},
           {"rtsp://127.0.0.5:554", "/"},
           {"/redirect?to=http://x/y", "/redirect"},
           {"", ""}}) {
    r.target = c.first;
    EXPECT_EQ(r.Path(), c.second) << c.first;
  }
}

TEST(CamSim, NeverAnswerAndResetReachTheClient) {
  auto cam = Camera::Start(CameraConfig{});
  cam->SetReply("/silent", Reply::NeverAnswer());
  cam->SetReply("/reset", Reply::ResetConnection());
  // The reply announces 1000 bytes but the connection closes after 100, so libcurl must report a
  // partial file.
  cam->SetReply("/cut", Reply::Http(200, std::string(1000, 'x')).CloseAfter(100));
  // A short limit of 300 ms, because this call has to run into its timeout.
  EXPECT_EQ(CurlGet(cam->BaseUrl() + "/silent", 0, "", 300).code, CURLE_OPERATION_TIMEDOUT);
  const auto reset = CurlGet(cam->BaseUrl() + "/reset", 0, "").code;
  // Which of the two codes libcurl reports for a reset depends on how it notices the lost
  // connection.
  EXPECT_TRUE(reset == CURLE_RECV_ERROR || reset == CURLE_GOT_NOTHING) << reset;
  EXPECT_EQ(CurlGet(cam->BaseUrl() + "/cut", 0, "").code, CURLE_PARTIAL_FILE);
}

TEST(CamSim, StopsPromptlyWithConnectionsOpen) {
  auto cam = Camera::Start(CameraConfig{});
  // The second piece is due after 20 seconds, so the connection is still in use when Stop is
  // called.
  cam->SetReply("/hold", Reply::Pieces({{0, "HTTP/1.0 200 OK\r\n\r\n"}, {20000, "never"}}));
  std::thread client([&] { CurlGet(cam->BaseUrl() + "/hold", 0, "", 10000); });
  // Without this wait Stop could run before the client has connected, and nothing would be tested.
  ASSERT_TRUE(cam->WaitForRequests(1, 2000));
  const auto t0 = std::chrono::steady_clock::now();
  cam->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  // The thread uses cam by reference, so it has to end before cam is destroyed.
  client.join();
}

TEST(CamSim, CamerasSideBySideGetTheirOwnAddresses) {
  CameraConfig config;
  config.ports = {80, 554};
  std::unique_ptr<Camera> a, b;
  // Ports below 1024 normally need special rights. Start throws when it cannot have them, and the
  // test is then skipped.
  try {
    a = Camera::Start(config);
    // Asks for the same two ports as the first camera, which can work only on another address.
    b = Camera::Start(config);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "fixed ports need root: " << e.what();
  }
  EXPECT_NE(a->address(), b->address());
  EXPECT_EQ(a->port(0), 80);
  EXPECT_EQ(a->port(1), 554);
  a->SetDefaultReply(Reply::Http(200, "a"));
  b->SetDefaultReply(Reply::Http(200, "b"));
  // Without a port in the URL libcurl uses 80, the first configured port; the next fetch names the
  // second one.
  EXPECT_EQ(CurlGet("http://" + a->address() + "/", 0, "").body, "a");
  EXPECT_EQ(CurlGet("http://" + b->address() + ":554/", 0, "").body, "b");
  EXPECT_EQ(b->Requests().at(0).localPort, 554);
}

TEST(CamSimProgram, ServesTheGivenRepliesAndStopsOnSigterm) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The program's standard output becomes the pipe, so the parent can read the line with the
    // address.
    dup2(out[1], 1);
    close(out[0]);
    execl(CAMSIM_PATH, CAMSIM_PATH, "--auth", "digest", "--user", "op", "--password", "pw", "--text",
          "/status=running", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must give up its own writing end. Otherwise read would not see the end of the data
  // if the child died without printing a line.
  close(out[1]);
  std::string line;
  char c;
  while (line.size() < 200 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  // "camsim <address> <port>"
  const size_t sp = line.rfind(' ');
  ASSERT_EQ(line.compare(0, 7, "camsim "), 0) << line;
  const std::string url = "http://" + line.substr(7, sp - 7) + ":" + line.substr(sp + 1) + "/status";
  const auto r = CurlGet(url, CURLAUTH_DIGEST, "op:pw");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "running");
  kill(pid, SIGTERM);
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Being killed by the signal would make WIFEXITED false, so the program has to catch SIGTERM and
  // end by itself with 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
