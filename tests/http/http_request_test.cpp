// HttpRequest against a simulated camera: the bytes on the wire, the URLs
// refused before anything is sent, and every way the read loop ends.
#include "camsim/sim_camera.h"
#include "client_call.h"
#include "request_bytes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using camsim::Camera;
using camsim::CameraConfig;
using camsim::Reply;
using camsim::ReplyEnd;
using httptest::Call;
using httptest::CallArgs;
using httptest::RequestTail;

// The call's own socket: closed in close mode, handed to the caller (who
// closes it here) otherwise.
void ExpectOwnSocketFate(const httptest::CallResult& r, HttpConnMode mode) {
  if (mode == HTTP_CLOSE) {
    EXPECT_EQ(r.socket, -1);
  } else {
    EXPECT_NE(r.socket, -1);
    // The check above does not stop the test, so -1 can still get here and must not reach close().
    if (r.socket != -1) close(r.socket);
  }
}

// Each test runs on a camera started just for it, so connection and request counts begin at zero
// and cover only that test's traffic.
class HttpRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { cam_ = Camera::Start(CameraConfig{}); }
  // Has no scheme, so a test can put its own scheme or credentials in front of the address.
  std::string HostPort() const { return cam_->address() + ":" + std::to_string(cam_->port()); }
  std::string Url(const std::string& path) const { return "http://" + HostPort() + path; }
  std::unique_ptr<Camera> cam_;
};

// Compares whole requests byte for byte. The first two cases pass the same user and password but
// expect different Authorization lines, because credentials inside the URL win over the arguments.
// An empty user drops the line altogether, and only keep-alive mode adds a Connection line; stream
// mode does not.
TEST_F(HttpRequestTest, SendsTheExactRequestBytes) {
  cam_->SetDefaultReply(Reply::Http(200, "ok"));
  // The Host line is expected to hold the address alone, even though the camera's port is part of
  // each URL.
  const std::string host = cam_->address();
  struct Case {
    const char* name;
    std::string url, user, password;
    HttpConnMode mode;
    std::string expected;
  } cases[] = {
      {"basic with query", Url("/cgi-bin/ptz.cgi?move=left&speed=5"), "admin", "1234", HTTP_CLOSE,
       "GET /cgi-bin/ptz.cgi?move=left&speed=5 HTTP/1.0\r\nAuthorization: Basic YWRtaW46MTIzNA==\r\n" +
           RequestTail(host, false)},
      {"credentials and port in the URL", "http://bob:pw@" + HostPort() + "/cgi?q=1", "admin", "1234",
       HTTP_CLOSE, "GET /cgi?q=1 HTTP/1.0\r\nAuthorization: Basic Ym9iOnB3\r\n" + RequestTail(host, false)},
      {"empty user", Url("/x"), "", "1234", HTTP_CLOSE, "GET /x HTTP/1.0\r\n" + RequestTail(host, false)},
      {"keep-alive", Url("/x"), "admin", "1234", HTTP_KEEPALIVE,
       "GET /x HTTP/1.0\r\nAuthorization: Basic YWRtaW46MTIzNA==\r\n" + RequestTail(host, true)},
      {"no path", Url(""), "", "", HTTP_CLOSE, "GET  HTTP/1.0\r\n" + RequestTail(host, false)},
      {"capital scheme", "HTTP://" + HostPort() + "/x", "", "", HTTP_STREAM, "GET /x HTTP/1.0\r\n" + RequestTail(host, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the wait for one request would be met by the previous case's record and the
    // count below would grow with each case.
    cam_->ClearRecords();
    CallArgs a;
    a.url = c.url;
    a.user = c.user;
    a.password = c.password;
    a.mode = c.mode;
    const auto r = Call(a);
    // Keep-alive and stream calls hand the socket over, so it is closed here before the next case.
    if (r.socket != -1) close(r.socket);
    // Only success matters here: a successful call may return 1 or, when the camera's close ends
    // the reply, a byte count.
    EXPECT_NE(r.result, 0);
    ASSERT_TRUE(cam_->WaitForRequests(1, 2000));
    const auto requests = cam_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].raw, c.expected);
  }
}

TEST_F(HttpRequestTest, UrlWithoutPortGoesToPort80) {
  // Declared outside the try block so that the camera outlives it; only a failed start leads to
  // the skip.
  std::unique_ptr<Camera> cam80;
  try {
    CameraConfig config;
    config.ports = {80};
    cam80 = Camera::Start(config);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "cannot listen on port 80: " << e.what();
  }
  cam80->SetDefaultReply(Reply::Http(200, "ok"));
  CallArgs a;
  a.url = "http://" + cam80->address() + "/index.html";
  const auto r = Call(a);
  EXPECT_EQ(r.result, 1);
  ASSERT_TRUE(cam80->WaitForRequests(1, 2000));
  EXPECT_EQ(cam80->Requests()[0].raw,
            "GET /index.html HTTP/1.0\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n" + RequestTail(cam80->address(), false));
}

TEST_F(HttpRequestTest, RefusedUrlsSendNothing) {
  const std::string port = std::to_string(cam_->port());
  const std::string a = cam_->address();
  const std::vector<std::string> urls = {
      "",
      a + ":" + port + "/x",                              // no scheme
      "https://" + a + ":" + port + "/x",
      "http://" + a + ":" + std::to_string(cam_->port() + 65536) + "/x",  // would wrap onto the camera's port
      "http://" + a + ":0/x",
      "http://" + a + ":abc/x",
      "http://u@" + a + ":" + port + "/x",              // ":" behind the "@"
      "http://" + a + ":" + port + "/x\r\nX-Injected: 1",
      "http://" + a + ":" + port + "/x\n",
      "http://" + a + ":" + port + "/" + std::string(1025 - 8 - a.size() - port.size() - 1, 'p'),
  };
  ASSERT_EQ(urls.back().size(), 1025u);
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    CallArgs args;
    args.url = url;
    const auto r = Call(args);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.socket, -1);
  }
  CallArgs longUser;
  longUser.url = Url("/x");
  longUser.user = std::string(512, 'u');
  EXPECT_EQ(Call(longUser).result, 0);
  // Copies the good URL but puts back a short user, so that only the 512-character password can be
  // the reason for the refusal.
  CallArgs longPassword = longUser;
  longPassword.user = "admin";
  longPassword.password = std::string(512, 'p');
  EXPECT_EQ(Call(longPassword).result, 0);
  // Covers every refused call above at once, so it has to come before the accepted call below,
  // which does connect.
  EXPECT_EQ(cam_->ConnectionCount(), 0u);

  // 1024 characters and 511-character credentials are still accepted.
  cam_->SetDefaultReply(Reply::Http(200, "ok"));
  CallArgs longest;
  // Dropping the last padding character of the refused URL gives exactly 1024, so the two calls
  // differ by one character at the limit.
  longest.url = urls.back().substr(0, 1024);
  longest.user = std::string(511, 'u');
  longest.password = std::string(511, 'p');
  EXPECT_EQ(Call(longest).result, 1);
}

TEST_F(HttpRequestTest, AtSignInThePathNeverMovesTheRequest) {
  // A real second listener: if the text behind the "@" were taken as the host, the connection
  // would arrive here and be counted.
  auto other = Camera::Start(CameraConfig{});
  cam_->SetDefaultReply(Reply::Http(200, "ok"));
  CallArgs a;
  a.url = Url("/cgi?mail=x@" + other->address() + ":" + std::to_string(other->port()) + "/steal");
  EXPECT_EQ(Call(a).result, 1);
  ASSERT_TRUE(cam_->WaitForRequests(1, 2000));
  EXPECT_EQ(cam_->Requests()[0].target, "/cgi?mail=x@" + other->address() + ":" + std::to_string(other->port()) + "/steal");
  EXPECT_EQ(other->ConnectionCount(), 0u);
}

TEST_F(HttpRequestTest, ContentLengthEndsTheReadAtOnce) {
  // The camera keeps the connection open; only the total can end the read.
  const std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello";
  // Header length is 17 for the status line, 19 for Content-Length and 2 for the blank line, 38 in
  // all; with the 5 body bytes the reply is complete at 43.
  cam_->SetReply("/x", Reply::Raw(reply, ReplyEnd::Hold));
  for (HttpConnMode mode : {HTTP_CLOSE, HTTP_KEEPALIVE}) {
    CallArgs a;
    a.url = Url("/x");
    a.mode = mode;
    a.timeoutMs = 5000;
    const auto r = Call(a);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.length, 43);
    EXPECT_EQ(r.headerLength, 38);
    EXPECT_EQ(r.reply, reply);
    EXPECT_TRUE(r.terminated);
    // Far below the 5000 ms wait, which shows that the total ended the read and not the timeout.
    EXPECT_LT(r.elapsedMs, 2000);
    ExpectOwnSocketFate(r, mode);
  }
}

TEST_F(HttpRequestTest, BodyArrivingAfterTheHeaderIsWaitedFor) {
  // The header's end is itself split: the first piece stops after the Content-Length line and the
  // blank line comes with the second. The header is 17 + 20 + 2 = 39 bytes, and the 10 body bytes
  // make 49.
  cam_->SetReply("/x", Reply::Pieces({{0, "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n"},
                                      {50, "\r\n01234"},
                                      {50, "56789"}},
                                     ReplyEnd::Hold));
  CallArgs a;
  a.url = Url("/x");
  a.timeoutMs = 3000;
  const auto r = Call(a);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.length, 49);
  EXPECT_EQ(r.headerLength, 39);
  EXPECT_LT(r.elapsedMs, 2000);
}

TEST_F(HttpRequestTest, CameraClosingReturnsTheByteCount) {
  const std::string bytes = "HTTP/1.0 200 OK\r\n\r\n" + std::string(101, 'b');
  // 19 header bytes and 101 body bytes; the literal 120 in the cut and in the checks below depends
  // on this sum.
  ASSERT_EQ(bytes.size(), 120u);
  cam_->SetReply("/x", Reply::Raw(bytes));
  cam_->SetReply("/cut", Reply::Raw(bytes + "more that is never sent").CloseAfter(120));
  cam_->SetReply("/empty", Reply::Raw(""));
  for (const char* path : {"/x", "/cut"}) {
    CallArgs a;
    a.url = Url(path);
    a.timeoutMs = 5000;
    const auto r = Call(a);
    // With no Content-Length, the camera's close is what ends the reply, and the call then returns
    // the number of bytes instead of 1.
    EXPECT_EQ(r.result, 120) << path;
    EXPECT_EQ(r.length, 120);
    EXPECT_EQ(r.headerLength, 19);
    EXPECT_EQ(r.socket, -1);
    EXPECT_EQ(r.reply, bytes);
  }
  CallArgs a;
  a.url = Url("/empty");
  const auto r = Call(a);
  // A close before any byte gives a count of 0, which is the same value as a failure.
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.socket, -1);
}

TEST_F(HttpRequestTest, WaitRunningOutEndsTheRead) {
  cam_->SetReply("/partial", Reply::Pieces({{0, "HTTP/1.0 200 OK\r\n\r\nno length"}}, ReplyEnd::Hold));
  cam_->SetReply("/silent", Reply::NeverAnswer());
  {
    CallArgs a;
    a.url = Url("/partial");
    a.timeoutMs = 200;
    const auto r = Call(a);
    // Bytes did arrive, so the wait running out counts as the end of the reply and gives 1, not a
    // byte count, since the camera did not close.
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.reply, "HTTP/1.0 200 OK\r\n\r\nno length");
    EXPECT_EQ(r.socket, -1);
    // The lower limit leaves 10 ms of tolerance under the 200 ms wait.
    EXPECT_GE(r.elapsedMs, 190);
  }
  // Nothing at all within the wait: a failure, whatever the mode.
  for (HttpConnMode mode : {HTTP_CLOSE, HTTP_STREAM, HTTP_KEEPALIVE}) {
    SCOPED_TRACE(mode);
    CallArgs a;
    a.url = Url("/silent");
    a.mode = mode;
    a.timeoutMs = 150;
    const auto r = Call(a);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.length, 0);
    EXPECT_GE(r.elapsedMs, 140);
    EXPECT_LT(r.elapsedMs, 1500);
    // Even though the call failed, keep-alive and stream modes still hand over the open socket, so
    // the caller has to close it.
    ExpectOwnSocketFate(r, mode);
  }
}

TEST_F(HttpRequestTest, StreamReadsOnePieceAndLaterCallsOnlyRead) {
  // The pauses between pieces keep each event in a read of its own, while the 2000 ms wait is long
  // enough to span them.
  cam_->SetReply("/events", Reply::Pieces({{0, "HTTP/1.0 200 OK\r\n\r\nevent=1\r\n"},
                                           {250, "event=2\r\n"},
                                           {250, "event=3\r\n"}},
                                          ReplyEnd::Hold));
  CallArgs a;
  a.url = Url("/events");
  a.mode = HTTP_STREAM;
  a.timeoutMs = 2000;
  auto r = Call(a);
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.reply, "HTTP/1.0 200 OK\r\n\r\nevent=1\r\n");
  EXPECT_EQ(r.headerLength, 19);
  ASSERT_NE(r.socket, -1);
  const int kept = r.socket;
  ASSERT_TRUE(cam_->WaitForRequests(1, 2000));
  // Taken once the request is recorded in full; the comparison at the end shows that later calls
  // on the kept socket sent nothing.
  const std::string sentBefore = cam_->Connections().at(0).received;

  for (const char* piece : {"event=2\r\n", "event=3\r\n"}) {
    a.socket = kept;
    r = Call(a);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.reply, piece);
    // Later pieces carry no header, so the length reported for the first read must not be carried
    // over.
    EXPECT_EQ(r.headerLength, 0);
    EXPECT_EQ(r.socket, kept);
  }
  // Idle poll of the kept stream: a failure, and the connection stays.
  a.timeoutMs = 100;
  r = Call(a);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.socket, kept);
  close(kept);
  // Waiting for the close makes the camera's record of received bytes final before it is compared.
  ASSERT_TRUE(cam_->WaitForClosedConnections(1, 2000));
  EXPECT_EQ(cam_->Connections().at(0).received, sentBefore);
  EXPECT_EQ(cam_->Requests().size(), 1u);
}

TEST_F(HttpRequestTest, ReplyLargerThanTheBufferIsCutAndTerminated) {
  const std::string big = "HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'x');
  cam_->SetDefaultReply(Reply::Pieces({{0, big.substr(0, 100)}, {20, big.substr(100)}}));
  // One byte of the capacity goes to the terminator. 64 is full within the first piece, 101 is
  // filled exactly by its 100 bytes, and 4096 needs part of the second piece and stops at 4095 of
  // 5019 bytes.
  for (int capacity : {64, 101, 4096}) {
    SCOPED_TRACE(capacity);
    CallArgs a;
    a.url = Url("/big");
    a.capacity = capacity;
    const auto r = Call(a);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.length, capacity - 1);
    EXPECT_EQ(r.reply, big.substr(0, static_cast<size_t>(capacity - 1)));
    EXPECT_TRUE(r.terminated);
    EXPECT_TRUE(r.guardIntact);
  }
  CallArgs one;
  one.url = Url("/big");
  one.capacity = 1;
  const auto r = Call(one);
  // Room for the terminator only: a full buffer counts as success even when it holds no reply
  // bytes.
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.length, 0);
  EXPECT_TRUE(r.terminated);
  EXPECT_TRUE(r.guardIntact);
}

TEST_F(HttpRequestTest, NoCapacityMeansThreeMegabytes) {
  cam_->SetDefaultReply(Reply::Http(200, std::string(100000, 'y')));
  CallArgs a;
  a.url = Url("/x");
  a.capacity = 0;
  const auto r = Call(a);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.length, 100000 + r.headerLength);
  EXPECT_TRUE(r.terminated);
}

TEST_F(HttpRequestTest, ResetIsAFailure) {
  cam_->SetDefaultReply(Reply::ResetConnection());
  CallArgs a;
  a.url = Url("/x");
  for (HttpConnMode mode : {HTTP_CLOSE, HTTP_KEEPALIVE}) {
    a.mode = mode;
    const auto r = Call(a);
    EXPECT_EQ(r.result, 0);
    // Unlike a silent camera, a reset leaves no usable connection, so keep-alive mode reports -1
    // as well.
    EXPECT_EQ(r.socket, -1);
  }
}

TEST_F(HttpRequestTest, KeepAliveReusesAndReplacesTheConnection) {
  cam_->SetReply("/ptz", Reply::Http(200, "ok", {{"Connection", "Keep-Alive"}}, ReplyEnd::KeepAlive));
  cam_->SetReply("/last", Reply::Http(200, "bye"));  // closes afterwards
  CallArgs a;
  a.mode = HTTP_KEEPALIVE;
  a.url = Url("/ptz");
  auto r = Call(a);
  ASSERT_EQ(r.result, 1);
  const int kept = r.socket;
  ASSERT_NE(kept, -1);
  // Passing the kept socket back in is what makes the next call reuse the connection; the camera
  // must still count one.
  a.socket = kept;
  a.url = Url("/last");
  r = Call(a);
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.socket, kept);
  EXPECT_EQ(cam_->ConnectionCount(), 1u);
  ASSERT_TRUE(cam_->WaitForClosedConnections(1, 2000));
  // Each request on the kept connection carries its own full header.
  const auto requests = cam_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].connection, requests[0].connection);
  EXPECT_EQ(requests[1].raw, "GET /last HTTP/1.0\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n" +
                                 RequestTail(cam_->address(), true));

  // The camera has closed it: the check drops it and the next call reconnects.
  for (int i = 0; i < 100 && a.socket != -1; ++i) {
    CheckKeepAliveSocket(&a.socket);
    if (a.socket != -1) usleep(10000);
  }
  EXPECT_EQ(a.socket, -1);
  a.url = Url("/ptz");
  r = Call(a);
  EXPECT_EQ(r.result, 1);
  // a.socket is -1 by now, so the call had to open a second connection.
  EXPECT_EQ(cam_->ConnectionCount(), 2u);
  if (r.socket != -1) close(r.socket);
  // With no connection to check, the call must leave -1 as it is.
  int none = -1;
  CheckKeepAliveSocket(&none);
  EXPECT_EQ(none, -1);
}

TEST_F(HttpRequestTest, DelayPausesBeforeReading) {
  cam_->SetDefaultReply(Reply::Http(200, "ok"));
  CallArgs a;
  a.url = Url("/x");
  a.delayMs = 120;
  const auto r = Call(a);
  EXPECT_EQ(r.result, 1);
  // Allows 5 ms of tolerance under the 120 ms delay.
  EXPECT_GE(r.elapsedMs, 115);
}

}  // namespace
