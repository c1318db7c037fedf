// The time and memory bounds of a request against hostile simulated
// cameras: a reply that is not a stream must be in by its deadline, a
// stream read keeps its one-wait rule, a reply longer than the buffer
// fills it and no more, and an interrupt of the thread's camera ends any
// wait of the request at once.
#include "camsim/sim_camera.h"
#include "client_call.h"
#include "http/request_interrupt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using camsim::Camera;
using camsim::CameraConfig;
using camsim::Reply;
using httptest::Call;
using httptest::CallArgs;

const std::string kHead = "HTTP/1.0 200 OK\r\n\r\n";
const std::string kHeader = "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n";

std::unique_ptr<Camera> StartCamera(bool neverRead = false) {
  CameraConfig config;
  config.neverRead = neverRead;
  return Camera::Start(config);
}

}  // namespace

TEST(RequestBounds, ReplyEndsByItsDeadlineOrItsWait) {
  struct Case {
    const char* name;
    Reply reply;
    bool neverRead;
    HttpConnMode mode;
    int capacity;
    int result;
    long minLength, maxLength;  // reply bytes the call reports
    long maxMs;
  };
  // 300 ms per wait; a 1024-byte buffer adds 15 ms at 64 KiB/s, so the
  // deadline of a one-shot reply lies at 315 ms.
  const std::vector<Case> cases = {
      {"trickle, one-shot: cut off at the deadline", Reply::Trickle(kHead, 20, 5000), false,
       HTTP_CLOSE, 1024, 0, 1, 40, 315 + 300},
      {"trickle, keep-alive: the same", Reply::Trickle(kHead, 20, 5000), false, HTTP_KEEPALIVE,
       1024, 0, 1, 40, 315 + 300},
      {"trickle, stream: one read", Reply::Trickle(kHead, 20, 5000), false, HTTP_STREAM, 1024, 1,
       1, 1, 300},
      {"stall after the header: the wait ends it", Reply::StallAfterHeader(kHeader), false,
       HTTP_CLOSE, 1024, 1, static_cast<long>(kHeader.size()),
       static_cast<long>(kHeader.size()), 300 + 300},
      {"silent: no reply", Reply::NeverAnswer(), false, HTTP_CLOSE, 1024, 0, 0, 0, 300 + 300},
      {"never reading: no reply", Reply(), true, HTTP_CLOSE, 1024, 0, 0, 0, 300 + 300},
      {"longer than the default buffer: filled to its end", Reply::Flood(kHead, 4 << 20), false,
       HTTP_CLOSE, 0, 1, kHttpDefaultReplyBytes, kHttpDefaultReplyBytes, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cam = StartCamera(c.neverRead);
    cam->SetDefaultReply(c.reply);
    CallArgs a;
    a.url = cam->BaseUrl() + "/x";
    a.mode = c.mode;
    a.capacity = c.capacity;
    a.timeoutMs = 300;
    const auto r = Call(a);
    EXPECT_EQ(r.result, c.result);
    EXPECT_GE(r.length, c.minLength);
    EXPECT_LE(r.length, c.maxLength);
    EXPECT_LT(r.elapsedMs, c.maxMs);
    EXPECT_TRUE(r.guardIntact);
    if (c.mode == HTTP_CLOSE || c.result == 0) {
      EXPECT_EQ(r.socket, -1);
    } else if (r.socket != -1) {
      close(r.socket);
    }
  }
}

// Each wait of a request ends when the thread's camera interrupts it: the
// connect's reply wait, the pause after sending, the Digest retry's pause.
TEST(RequestBounds, InterruptEndsEveryWaitOfTheThreadsRequest) {
  struct Case {
    const char* name;
    Reply reply;
    bool neverRead;
    int delayMs;
    bool digest;
    bool inWorkersOwnScope = false;  // the call in a scope of another interrupt inside
  };
  const std::vector<Case> cases = {
      {"silent camera, reply wait", Reply::NeverAnswer(), false, 0, false},
      {"never-reading camera, reply wait", Reply(), true, 0, false},
      {"trickling camera, reply wait", Reply::Trickle(kHead, 100), false, 0, false},
      {"pause after sending", Reply::Http(200, "ok"), false, 10000, false},
      {"Digest probe's pause", Reply::NeverAnswer(), false, 10000, true},
      {"pause of a worker with an interrupt of its own", Reply::Http(200, "ok"), false, 10000,
       false, true},
      {"reply wait of a worker with an interrupt of its own", Reply::NeverAnswer(), false, 0,
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cam = StartCamera(c.neverRead);
    cam->SetDefaultReply(c.reply);
    nc::http::RequestInterrupt interrupt;
    CallArgs a;
    a.url = cam->BaseUrl() + "/x";
    a.timeoutMs = 10000;
    a.delayMs = c.delayMs;
    a.digest = c.digest;
    nc::http::RequestInterrupt workers;
    auto call = std::async(std::launch::async, [&] {
      nc::http::InterruptScope scope(interrupt);
      if (!c.inWorkersOwnScope) return Call(a);
      nc::http::InterruptScope own(workers);
      return Call(a);
    });
    ASSERT_TRUE(cam->WaitForRecords(
        [&](const auto& r) { return !r.empty() && (c.neverRead || !r[0]->requests.empty()); },
        5000));
    interrupt.Trigger();
    ASSERT_EQ(call.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    const auto r = call.get();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.socket, -1);
    EXPECT_LT(r.elapsedMs, 3000);
  }
}

// A scope begun after the interrupt runs its requests as usual; a request
// ends when the interrupt of any scope around it was triggered.
TEST(RequestBounds, InterruptEndsOnlyScopesBegunBeforeIt) {
  auto cam = StartCamera();
  cam->SetDefaultReply(Reply::Http(200, "ok"));
  CallArgs a;
  a.url = cam->BaseUrl() + "/x";
  nc::http::RequestInterrupt interrupt;
  nc::http::RequestInterrupt other;
  {
    nc::http::InterruptScope before(interrupt);
    interrupt.Trigger();
    EXPECT_EQ(Call(a).result, 0);
    {
      nc::http::InterruptScope sameCamera(interrupt);
      EXPECT_EQ(Call(a).result, 0) << "a nested scope of the same camera keeps the outer start";
    }
    {
      nc::http::InterruptScope otherCamera(other);
      EXPECT_EQ(Call(a).result, 0) << "nor does the scope of another interrupt inside it";
    }
  }
  nc::http::InterruptScope after(interrupt);
  EXPECT_EQ(Call(a).result, 1);
  {
    nc::http::InterruptScope inner(other);
    EXPECT_EQ(Call(a).result, 1);
    other.Trigger();
    EXPECT_EQ(Call(a).result, 0) << "an inner scope's own interrupt";
  }
  EXPECT_EQ(Call(a).result, 1) << "the outer scope was not triggered";
}
