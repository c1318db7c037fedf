#include "platform/filetime.h"
#include "platform/resolve.h"
#include "platform/resources.h"
#include "platform/thread_start.h"
#include "platform/wake_event.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>

using namespace nc::platform;

TEST(FileTime, CountsFrom1601InHundredNanoseconds) {
  // std::time may read a coarser clock than the system time: allow a second each way.
  const int64_t before = UnixSecondsToFileTime(std::time(nullptr) - 1);
  const int64_t now = SystemTimeAsFileTime();
  const int64_t after = UnixSecondsToFileTime(std::time(nullptr) + 2);
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  // 1970-01-01 is 116444736000000000 units after 1601-01-01.
  EXPECT_EQ(UnixSecondsToFileTime(0), 116444736000000000LL);
  const int64_t t = 0x0123456789ABCDEFLL;
  EXPECT_EQ(FileTimeLow(t), 0x89ABCDEFu);
  EXPECT_EQ(FileTimeHigh(t), 0x01234567u);
  EXPECT_EQ(FileTimeFromWords(FileTimeLow(t), FileTimeHigh(t)), t);
}

TEST(Resolve, DottedTextAndNamesAndFailures) {
  uint32_t a = 0;
  ASSERT_TRUE(ResolveIPv4("127.0.0.7", &a));
  EXPECT_EQ(a, htonl(0x7F000007));
  EXPECT_EQ(IPv4ToText(a), "127.0.0.7");
  ASSERT_TRUE(ResolveIPv4("localhost", &a));
  EXPECT_EQ(IPv4ToText(a).rfind("127.", 0), 0u);
  EXPECT_FALSE(ResolveIPv4("", &a));
  // A label longer than 63 characters is refused by the resolver before any
  // query leaves the machine.
  EXPECT_FALSE(ResolveIPv4(std::string(64, 'x') + ".invalid", &a));
  EXPECT_FALSE(ResolveIPv4(std::string("127.0.0.1\0evil", 14), &a));
}

TEST(Resources, FoundByTypeAndIdByteExact) {
  ResourceView v;
  ASSERT_TRUE(FindResource(nullptr, "TESTRES", 7, &v));
  const std::string text(reinterpret_cast<const char*>(v.data), v.size);
  EXPECT_EQ(text, "first line\r\nsecond line");
  EXPECT_EQ(v.data[v.size], 0);
  EXPECT_FALSE(FindResource(nullptr, "TESTRES", 8, &v));
  EXPECT_FALSE(FindResource(nullptr, "OTHER", 7, &v));
}

TEST(Threads, StartWithSmallExplicitStack) {
  std::atomic<int> ran{0};
  boost::thread t = StartThread(64 * 1024, [&] {
    char local[16 * 1024];
    local[0] = 1;
    ran = local[0];
  });
  t.join();
  EXPECT_EQ(ran.load(), 1);
  EXPECT_GE(EffectiveStackSize(64 * 1024), 64u * 1024u);
}

// A socket that stays silent: only the wake-up ends the wait before its
// (long) time runs out, whether it comes before the wait or during it, and
// it ends every wait after it too.
TEST(WakeEvent, EndsASilentSocketWaitAndEveryLaterOne) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  constexpr int kLongMs = 30000;
  WakeEvent wake;
  EXPECT_EQ(wake.WaitReadable(fds[0], 0), WakeEvent::Wait::TimedOut);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_EQ(wake.WaitReadable(fds[0], kLongMs), WakeEvent::Wait::Readable);
  char c = 0;
  ASSERT_EQ(read(fds[0], &c, 1), 1);

  std::atomic<int> waited{-1};
  std::thread waiter([&] { waited = static_cast<int>(wake.WaitReadable(fds[0], kLongMs)); });
  wake.Set();
  waiter.join();
  EXPECT_EQ(waited.load(), static_cast<int>(WakeEvent::Wait::Woken));
  EXPECT_EQ(wake.WaitReadable(fds[0], kLongMs), WakeEvent::Wait::Woken);
  close(fds[0]);
  close(fds[1]);
}
