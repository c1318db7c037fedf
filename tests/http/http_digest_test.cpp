// HttpRequestDigest against simulated cameras that ask for Digest in each
// form cameras use, checked by the camera against what the client sent.
#include "camsim/sim_camera.h"
#include "client_call.h"
#include "request_bytes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

using camsim::AuthConfig;
using camsim::AuthMode;
using camsim::Camera;
using camsim::CameraConfig;
using camsim::QopForm;
using camsim::Reply;
using camsim::ReplyEnd;
using httptest::Call;
using httptest::CallArgs;
using httptest::RequestTail;

std::unique_ptr<Camera> DigestCamera(const camsim::DigestChallengeForm& form) {
  CameraConfig config;
  config.auth.mode = AuthMode::Digest;
  config.auth.user = "admin";
  config.auth.password = "secret";
  config.auth.realm = "KV7 camera";
  config.auth.digest = form;
  auto cam = Camera::Start(config);
  cam->SetDefaultReply(Reply::Http(200, "granted", {}, ReplyEnd::Close));
  return cam;
}

long GapMs(camsim::Clock::time_point from, camsim::Clock::time_point to) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

TEST(HttpRequestDigest, AnswersEveryChallengeForm) {
  struct Case {
    const char* name;
    std::string version;
    QopForm qop;
    bool algorithm;
    std::string opaque;
    bool connectionClose;
    bool closeBeforeRetry;
    HttpConnMode mode;
    bool closeSilently = false;
  } cases[] = {
      {"1.1, qop quoted, kept connection", "HTTP/1.1", QopForm::Quoted, false, "", false, false, HTTP_CLOSE},
      {"1.0, no qop", "HTTP/1.0", QopForm::Absent, false, "", false, false, HTTP_CLOSE},
      {"qop list", "HTTP/1.1", QopForm::List, false, "", false, false, HTTP_CLOSE},
      {"unquoted qop", "HTTP/1.1", QopForm::Unquoted, false, "", false, false, HTTP_CLOSE},
      {"algorithm and opaque", "HTTP/1.1", QopForm::Quoted, true, "5ccc069c403ebaf9f0171e9517f40e41", false, false,
       HTTP_CLOSE},
      {"Connection: close", "HTTP/1.0", QopForm::Quoted, true, "", true, false, HTTP_CLOSE},
      {"caller asks for a new connection", "HTTP/1.1", QopForm::Quoted, false, "", false, true, HTTP_CLOSE},
      {"keep-alive mode", "HTTP/1.1", QopForm::List, true, "op", false, false, HTTP_KEEPALIVE},
      {"keep-alive mode after close", "HTTP/1.1", QopForm::Quoted, false, "", true, false, HTTP_KEEPALIVE},
      {"stream mode", "HTTP/1.1", QopForm::Quoted, true, "", false, false, HTTP_STREAM},
      // The camera closed the probe's connection without saying so (the
      // delay lets its close arrive before the retry would use it).
      {"silent close", "HTTP/1.0", QopForm::Quoted, false, "", false, false, HTTP_CLOSE, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    camsim::DigestChallengeForm form;
    form.statusVersion = c.version;
    form.qop = c.qop;
    form.algorithm = c.algorithm;
    form.opaque = c.opaque;
    form.connectionClose = c.connectionClose;
    form.closeSilently = c.closeSilently;
    auto cam = DigestCamera(form);
    CallArgs a;
    a.url = cam->BaseUrl() + "/cgi-bin/admin/param.cgi?action=list&group=Brand";
    a.digest = true;
    a.mode = c.mode;
    a.closeBeforeRetry = c.closeBeforeRetry;
    if (c.closeSilently) a.delayMs = 100;
    const auto r = Call(a);
    EXPECT_EQ(r.result, 1);
    EXPECT_NE(r.reply.find("granted"), std::string::npos) << r.reply;
    if (r.socket != -1) close(r.socket);

    ASSERT_TRUE(cam->WaitForRequests(2, 2000));
    const auto requests = cam->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].authorized);
    EXPECT_TRUE(requests[1].authorized) << requests[1].authProblem;
    // The probe: Basic, with keep-alive (but in stream mode) so that the
    // connection can carry the retry.
    EXPECT_EQ(requests[0].raw, "GET /cgi-bin/admin/param.cgi?action=list&group=Brand HTTP/1.0\r\n"
                               "Authorization: Basic YWRtaW46c2VjcmV0\r\n" +
                                   RequestTail(cam->address(), c.mode != HTTP_STREAM));
    // The retry: the Digest line in place of the Basic one, the caller's mode.
    const std::string& retry = requests[1].raw;
    const std::string start = "GET /cgi-bin/admin/param.cgi?action=list&group=Brand HTTP/1.0\r\n"
                              "Authorization: Digest username=\"admin\", realm=\"KV7 camera\", ";
    EXPECT_EQ(retry.compare(0, start.size(), start), 0) << retry;
    const std::string tail = RequestTail(cam->address(), c.mode == HTTP_KEEPALIVE);
    ASSERT_GT(retry.size(), tail.size());
    EXPECT_EQ(retry.substr(retry.size() - tail.size()), tail);
    EXPECT_EQ(requests[1].HeaderCount("Host"), 1u);
    const std::string auth = requests[1].Header("Authorization");
    EXPECT_EQ(auth.find("qop=") != std::string::npos, c.qop != QopForm::Absent) << auth;
    if (c.qop == QopForm::List) {
      EXPECT_NE(auth.find(",qop=auth,"), std::string::npos) << auth;
    }

    const bool newConnection = c.connectionClose || c.closeBeforeRetry || c.closeSilently;
    if (newConnection) {
      EXPECT_NE(requests[1].connection, requests[0].connection);
      const auto conns = cam->Connections();
      ASSERT_EQ(conns.size(), 2u);
      // The probe's request came before its reply, which came before the pause.
      if (!c.closeSilently) {
        EXPECT_GE(GapMs(requests[0].receivedAt, conns[1].openedAt), 50);
      }
    } else {
      EXPECT_EQ(requests[1].connection, requests[0].connection);
      EXPECT_EQ(requests[1].index, 1);
    }
  }
}

TEST(HttpRequestDigest, RestoresTheCallersBufferBeforeTheRetry) {
  camsim::DigestChallengeForm form;
  form.body = std::string(1500, 'C');  // a 401 far longer than the final reply
  auto cam = DigestCamera(form);
  const std::string granted = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
  cam->SetDefaultReply(Reply::Raw(granted));
  CallArgs a;
  a.url = cam->BaseUrl() + "/x";
  a.digest = true;
  a.capacity = 3000;
  a.headerLengthIn = 77;
  const auto r = Call(a);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.length, static_cast<int>(granted.size()));
  EXPECT_EQ(r.headerLength, 38);
  EXPECT_EQ(r.reply, granted);
  EXPECT_EQ(r.buffer.substr(granted.size()), std::string(3000 - granted.size(), '\0'));
  EXPECT_TRUE(r.guardIntact);
  if (r.socket != -1) close(r.socket);
}

TEST(HttpRequestDigest, SmallBufferWithoutChallengeGetsTheProbesStart) {
  auto cam = Camera::Start(CameraConfig{});
  const std::string reply = "HTTP/1.0 200 OK\r\n\r\n" + std::string(581, 'r');
  ASSERT_EQ(reply.size(), 600u);
  cam->SetDefaultReply(Reply::Raw(reply));
  CallArgs a;
  a.url = cam->BaseUrl() + "/x";
  a.digest = true;
  a.capacity = 400;
  const auto r = Call(a);
  EXPECT_EQ(r.result, 600);  // the camera closed after 600 bytes read into the probe's buffer
  EXPECT_EQ(r.length, 399);
  EXPECT_EQ(r.reply, reply.substr(0, 399));
  EXPECT_TRUE(r.terminated);
  EXPECT_TRUE(r.guardIntact);
  EXPECT_EQ(r.headerLength, 19);
  EXPECT_EQ(r.socket, -1);
}

TEST(HttpRequestDigest, NoChallengeClosesInCloseModeAndKeepsOtherwise) {
  auto cam = Camera::Start(CameraConfig{});
  cam->SetDefaultReply(Reply::Http(200, "plain", {}, ReplyEnd::KeepAlive));
  for (HttpConnMode mode : {HTTP_CLOSE, HTTP_KEEPALIVE}) {
    CallArgs a;
    a.url = cam->BaseUrl() + "/x";
    a.digest = true;
    a.mode = mode;
    const auto r = Call(a);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.socket == -1, mode == HTTP_CLOSE);
    if (r.socket != -1) close(r.socket);
  }
}

TEST(HttpRequestDigest, WrongPasswordBringsTheSecond401AndNoThirdTry) {
  auto cam = DigestCamera({});
  CallArgs a;
  a.url = cam->BaseUrl() + "/x";
  a.digest = true;
  a.password = "wrong";
  const auto r = Call(a);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.reply.compare(0, 12, "HTTP/1.1 401"), 0) << r.reply;
  if (r.socket != -1) close(r.socket);
  ASSERT_TRUE(cam->WaitForReplies(2, 2000));
  const auto requests = cam->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].authProblem, "response");
}

TEST(HttpRequestDigest, KeptSocketIsAPlainRequest) {
  auto cam = Camera::Start(CameraConfig{});
  cam->SetDefaultReply(Reply::Http(200, "ok", {}, ReplyEnd::KeepAlive));
  CallArgs a;
  a.url = cam->BaseUrl() + "/x";
  a.mode = HTTP_KEEPALIVE;
  auto r = Call(a);
  ASSERT_NE(r.socket, -1);
  a.socket = r.socket;
  a.digest = true;
  r = Call(a);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.socket, a.socket);
  close(r.socket);
  EXPECT_EQ(cam->ConnectionCount(), 1u);
}

TEST(HttpRequest, BasicCameraChecksTheWholeCredentials) {
  CameraConfig config;
  config.auth.mode = AuthMode::Basic;
  config.auth.user = std::string(70, 'u');
  config.auth.password = std::string(70, 'p');  // "user:password" of 141 characters
  auto cam = Camera::Start(config);
  cam->SetDefaultReply(Reply::Http(200, "granted"));
  CallArgs a;
  a.url = cam->BaseUrl() + "/x";
  a.user = config.auth.user;
  a.password = config.auth.password;
  auto r = Call(a);
  EXPECT_NE(r.reply.find("granted"), std::string::npos);
  a.password = "nope";
  r = Call(a);
  EXPECT_EQ(r.reply.compare(0, 12, "HTTP/1.0 401"), 0);
  ASSERT_TRUE(cam->WaitForRequests(2, 2000));
  EXPECT_TRUE(cam->Requests()[0].authorized);
  EXPECT_FALSE(cam->Requests()[1].authorized);
}

}  // namespace
