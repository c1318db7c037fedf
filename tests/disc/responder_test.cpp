// The identity responder end to end: a foreign finder on the device side
// asks, the plug-in answers with the host's identity.
#include <arpa/inet.h>

#include <cstring>
#include <thread>

#include "device_side.h"
#include "test_data.h"
#include "netns_fixture.h"

namespace {

using namespace std::chrono_literals;
using disctest::Hex;
using disctest::ToHex;

// Everything but the name is constant and has to match the bytes in Expected(). strcpy() checks no
// length, so a name must fit its field with the closing zero.
DiscDeviceInfo Identity(const char* name) {
  DiscDeviceInfo id = disctest::IdentityWithAddress("00:11:22:33:44:55", "10.77.0.1/24", "10.77.0.254", 1);
  id.modelno = 0x101;
  id.sub_modelno = 1;
  std::strcpy(id.device_name, name);
  std::strcpy(id.dns[0], "10.77.0.53");
  std::strcpy(id.info_text, "Orvilant NVR");
  return id;
}

// Each request in a test needs its own n: with a repeated one, ResponseTo() could return the
// response to the earlier request.
std::vector<uint8_t> SourceId(uint8_t n) { return {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, n}; }

// The identity response to the request with source id n, when one comes.
std::vector<uint8_t> ResponseTo(const discsim::DeviceSide& finder, uint8_t n, std::chrono::milliseconds wait) {
  const std::vector<uint8_t> id = SourceId(n);
  // The size test comes first so that a short datagram is not read past its end. Byte 4 is the low
  // byte of the type, and a response repeats its request's source id at offset 16.
  auto match = [&](const discsim::Datagram& d) {
    return d.bytes.size() >= 28 && d.bytes[4] == 1 && std::memcmp(d.bytes.data() + 16, id.data(), 8) == 0;
  };
  std::vector<uint8_t> found;
  // The result of WaitFor() is not used: when nothing matches in time, found stays empty, and the
  // tests take that as no response.
  finder.WaitFor(
      [&](const std::vector<discsim::Datagram>& all) {
        for (const discsim::Datagram& d : all) {
          if (match(d)) {
            found = d.bytes;
            return true;
          }
        }
        return false;
      },
      wait);
  return found;
}

// The header is 4 + 4 + 8 + 8 + 4 = 28 bytes, and its last word counts the six items. An item
// starts with a type and a length of two bytes each, low byte first: 14 00 is 20 bytes, eight for
// the MAC and four each for address, mask and gateway. The caller gives the name item, whose
// length depends on the name.
std::string Expected(uint8_t n, const char* nameItem) {
  char id[64];
  std::snprintf(id, sizeof id, "f1 f2 f3 f4 f5 f6 f7 %02x ", n);
  return ToHex(Hex(std::string("'PMAZ' 01000000 z8 ") + id + "06000000 "
                   "02 00 14 00 00 11 22 33 44 55 00 00 0a 4d 00 01 ff ff ff 00 0a 4d 00 fe "
                   "02 10 04 00 01 02 00 00 "
                   "03 00 04 00 01 01 01 00 " +
                   nameItem +
                   " 06 00 04 00 0a 4d 00 35 "
                   "00 00 0c 00 'Orvilant NVR'"));
}

using Responder = disctest::NetnsTest;

TEST_F(Responder, AnswersAForeignFinderExactlyUntilSwitchedOff) {
  discsim::DeviceSide finder;
  ASSERT_TRUE(finder.ok());
  const DiscDeviceInfo id = Identity("Recorder-01");
  ASSERT_EQ(plugin->DIdentityResponseService(&id, &host, 1, 1), 0);
  const std::string expected1 = Expected(1, "01 00 0c 00 'Recorder-01' 00");

  ASSERT_TRUE(finder.Send(discsim::FinderRequest(SourceId(1).data()), htonl(INADDR_BROADCAST)));
  EXPECT_EQ(ToHex(ResponseTo(finder, 1, 3000ms)), expected1);
  ASSERT_TRUE(finder.Send(discsim::FinderRequest(SourceId(2).data()), host));
  EXPECT_EQ(ToHex(ResponseTo(finder, 2, 3000ms)), Expected(2, "01 00 0c 00 'Recorder-01' 00"));
  // Another host's blink message is a request too.
  std::vector<uint8_t> blink = discsim::FinderRequest(SourceId(3).data());
  // Offset 24 is the item count. It has to become one together with the item appended below, which
  // has type 5 and length zero.
  blink[24] = 1;
  const std::vector<uint8_t> item = Hex("05 00 00 00");
  blink.insert(blink.end(), item.begin(), item.end());
  ASSERT_TRUE(finder.Send(blink, htonl(INADDR_BROADCAST)));
  EXPECT_EQ(ToHex(ResponseTo(finder, 3, 3000ms)), Expected(3, "01 00 0c 00 'Recorder-01' 00"));

  for (const discsim::Datagram& d : finder.Captured()) {
    if (d.bytes.size() > 4 && d.bytes[4] == 1) {
      EXPECT_EQ(d.from_ip, host);
      EXPECT_EQ(d.from_port, 49444);
    }
  }

  ASSERT_EQ(plugin->DIdentityResponseService(&id, &host, 1, 0), 0);
  ASSERT_TRUE(finder.Send(discsim::FinderRequest(SourceId(4).data()), htonl(INADDR_BROADCAST)));
  ASSERT_TRUE(finder.Send(discsim::FinderRequest(SourceId(5).data()), host));
  // Both requests are already out, so the waits add up: request 5 has had at least 600 ms when the
  // second one ends.
  EXPECT_TRUE(ResponseTo(finder, 4, 500ms).empty());
  EXPECT_TRUE(ResponseTo(finder, 5, 100ms).empty());
}

TEST_F(Responder, KeepsItsIdentityUntilSwitchedOffAndOn) {
  discsim::DeviceSide finder;
  ASSERT_TRUE(finder.ok());
  const DiscDeviceInfo first = Identity("First");
  const DiscDeviceInfo second = Identity("Second");
  ASSERT_EQ(plugin->DIdentityResponseService(&first, &host, 1, 1), 0);
  // Switching on a responder that already runs returns 0 as well, but the identity given here is
  // not taken over.
  ASSERT_EQ(plugin->DIdentityResponseService(&second, &host, 1, 1), 0);
  ASSERT_TRUE(finder.Send(discsim::FinderRequest(SourceId(1).data()), htonl(INADDR_BROADCAST)));
  // Five characters and the closing zero are six bytes; two more zeros bring the item's length to
  // eight, a multiple of four.
  EXPECT_EQ(ToHex(ResponseTo(finder, 1, 3000ms)), Expected(1, "01 00 08 00 'First' 00 00 00"));
  ASSERT_EQ(plugin->DIdentityResponseService(&second, &host, 1, 0), 0);
  ASSERT_EQ(plugin->DIdentityResponseService(&second, &host, 1, 1), 0);
  ASSERT_TRUE(finder.Send(discsim::FinderRequest(SourceId(2).data()), htonl(INADDR_BROADCAST)));
  EXPECT_EQ(ToHex(ResponseTo(finder, 2, 3000ms)), Expected(2, "01 00 08 00 'Second' 00 00"));
}

TEST_F(Responder, AnAddressThatCannotBeServedGivesInvalidData) {
  discsim::DeviceSide finder;
  ASSERT_TRUE(finder.ok());
  const DiscDeviceInfo id = Identity("Recorder-01");
  EXPECT_EQ(plugin->DIdentityResponseService(&id, &absent, 1, 1), 1);
  // One address that cannot be served is enough for the result 1, yet host is served all the same,
  // even though it comes after the absent one.
  const uint32_t both[] = {absent, host};
  EXPECT_EQ(plugin->DIdentityResponseService(&id, both, 2, 1), 1);
  ASSERT_TRUE(finder.Send(discsim::FinderRequest(SourceId(1).data()), htonl(INADDR_BROADCAST)));
  EXPECT_FALSE(ResponseTo(finder, 1, 3000ms).empty());
}

// A responder of its own for `id` on `host`: its budget of responses full.
void FreshResponder(disctest::DiscPlugin* plugin, const DiscDeviceInfo& id, const uint32_t& host) {
  // A responder still running would go on with its old identity and a partly spent budget. The
  // result is not checked, since there may be none to switch off.
  plugin->DIdentityResponseService(&id, &host, 1, 0);
  ASSERT_EQ(plugin->DIdentityResponseService(&id, &host, 1, 1), 0);
}

TEST_F(Responder, TwoFindersSearchingAtOnceAreBothAnswered) {
  discsim::DeviceSide finder;
  ASSERT_TRUE(finder.ok());
  const DiscDeviceInfo id = Identity("Recorder-01");
  FreshResponder(plugin, id, host);
  // Each search is two requests back to back, by broadcast and to the address.
  for (uint8_t n = 1; n <= 4; ++n) {
    ASSERT_TRUE(finder.Send(discsim::FinderRequest(SourceId(n).data()), n % 2 ? htonl(INADDR_BROADCAST) : host));
  }
  for (uint8_t n = 1; n <= 4; ++n) {
    EXPECT_EQ(ToHex(ResponseTo(finder, n, 3000ms)), Expected(n, "01 00 0c 00 'Recorder-01' 00")) << int{n};
  }
}

TEST_F(Responder, AFloodOfRequestsIsAnsweredOnlyWithinTheBudget) {
  discsim::DeviceSide finder;
  ASSERT_TRUE(finder.ok());
  const DiscDeviceInfo id = Identity("Recorder-01");
  constexpr unsigned kFlood = 1000;
  auto floodAnswers = [](const std::vector<discsim::Datagram>& all) {
    unsigned n = 0;
    for (const discsim::Datagram& d : all) {
      n += d.bytes.size() >= 28 && d.bytes[4] == 1 && std::memcmp(d.bytes.data() + 16, "FLOOD", 5) == 0;
    }
    return n;
  };
  // Read before the responder starts: a later reading would leave out part of its life and could
  // miss a refill it had already been given.
  const disctest::Clock::time_point start = disctest::Clock::now();
  FreshResponder(plugin, id, host);
  for (unsigned i = 0; i < kFlood; ++i) {
    const uint8_t sourceId[8] = {'F', 'L', 'O', 'O', 'D', 0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
    ASSERT_TRUE(finder.Send(discsim::FinderRequest(sourceId), host));
  }
  // An unbounded responder answers all of them; give it the time to.
  finder.WaitFor([&](const std::vector<discsim::Datagram>& all) { return floodAnswers(all) >= 10; }, 1000ms);
  // Four at once, then one more for every half second since the responder began.
  const auto elapsed = disctest::Clock::now() - start;
  // The division drops the unfinished half second: 1200 ms gives 2, and so a budget of 6.
  const unsigned budget = 4 + static_cast<unsigned>(elapsed / 500ms);
  const unsigned answered = floodAnswers(finder.Captured());
  EXPECT_LE(answered, budget);
  EXPECT_GE(answered, 4u);
}

}  // namespace
