// Firmware upgrades through the loaded plug-in against a simulated camera
// whose firmware CGIs check the multipart head and tail byte for byte and
// hash the image between them: chunked bodies delivered from the host's
// callback and from another host thread, the request headers, the camera's
// answers and the restart after a refused image, abort, Quit while the
// upload waits for a chunk, upgrades in a row, and the refusals that send
// nothing at all.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NCCommon.h"
#include "camsim/sim_codec.h"
#include "camsim/velmora_firmware_cgi.h"
#include "driver_host.h"
#include "host_recorder.h"
#include "proxy_environment.h"

using camsim::FirmwareUpload;
using camsim::Reply;
using camsim::VelmoraFirmwareCgi;
using drivertest::DriverPlugin;
using testhost::DevHandle;
using testhost::HostKind;
using testhost::HostRecorder;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kAbortedByCallback = 42;  // libcurl's CURLE_ABORTED_BY_CALLBACK
constexpr int32_t kTimedOut = 28;           // CURLE_OPERATION_TIMEDOUT
constexpr int32_t kImageTooLarge = 63;      // CURLE_FILESIZE_EXCEEDED
constexpr int32_t kCouldNotConnect = 7;     // CURLE_COULDNT_CONNECT
constexpr int32_t kGotNothing = 52;         // CURLE_GOT_NOTHING
constexpr int32_t kRecvError = 56;          // CURLE_RECV_ERROR
// Upper limit for a wait, in milliseconds; a wait whose condition is met ends earlier, so only a
// failing test spends the full time.
constexpr int kWaitMs = 10000;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Fills the image from a linear congruential generator, so the same size and seed give the same
// bytes on every run while other seeds give other images. The uint32_t arithmetic wraps on
// purpose.
std::string Image(size_t size, unsigned seed) {
  std::string out(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    // Takes bits 23 to 30; the low bits of a generator modulo a power of two repeat after a short
    // period.
    c = static_cast<char>(x >> 23);
  }
  return out;
}

// Points into s, which has to outlive the use of the pointer. For an empty string or at ==
// s.size() the result is still not null, and that keeps an empty chunk apart from the null data of
// an abort.
const uint8_t* Bytes(const std::string& s, size_t at) {
  return reinterpret_cast<const uint8_t*>(s.data()) + at;
}

// Chooses who hands over the chunks after the first one; the first goes out from the thread that
// calls Run in both modes.
enum class Deliver { FromCallback, FromHostThread };

// A camera that takes Basic credentials, as libcurl sends them, with its
// firmware CGIs, and a device of the plug-in for it with every host
// callback registered.
struct FirmwareCamera {
  explicit FirmwareCamera(const DriverPlugin& plugin) : plugin(plugin) {
    sim = camsim::Camera::Start(drivertest::BasicAuthConfig());
    cgi = VelmoraFirmwareCgi::Install(*sim);
    dev = plugin.Create(0, sim->address(), sim->port());
    recorder.RegisterAll(plugin.cam, dev);
  }
  // The device has to quit while the recorder and the camera still exist: upload threads report
  // into the recorder, which is the last member and so the first one destroyed after this body.
  ~FirmwareCamera() {
    Quit();
    sim->Stop();
  }
  // Clearing the handle lets a test quit early to time or join the upload, without the destructor
  // quitting the same device again.
  void Quit() {
    if (dev != nullptr) plugin.cam.Quit(dev);
    dev = nullptr;
  }
  // The first chunk of an image passes more = 0 along with the image's total size, later chunks
  // pass more = 1, and the chunk that ends the image passes last = 1. An image in a single call is
  // therefore last = 1, more = 0.
  int32_t Upgrade(const uint8_t* data, uint32_t length, uint32_t total, int32_t last,
                  int32_t more) const {
    return plugin.cam.FirmwareUpgrade(data, length, total, last, more, dev);
  }
  int32_t Abort() const { return Upgrade(nullptr, 0, 0, 1, 1); }

  // Delivers image in chunks of these sizes (the last one takes the rest)
  // and waits for the final report; the statuses the host got, in order.
  std::vector<int32_t> Run(const std::string& image, const std::vector<size_t>& sizes,
                           Deliver how) {
    // The reaction can still run on the upload thread after the final report
    // was seen here: what it uses lives as long as it does.
    struct Chunks {
      std::string image;
      // Chunk i covers the bytes from starts[i] up to starts[i + 1]. Sizes of 100000, 150000 and
      // 50000 give the offsets 0, 100000, 250000 and 300000.
      std::vector<size_t> starts{0};
      std::mutex mu;
      // Index of the next chunk the reaction sends, guarded by mu. It begins at 1 because Run
      // sends chunk 0 itself.
      size_t next = 1;
    };
    auto chunks = std::make_shared<Chunks>();
    chunks->image = image;
    for (size_t s : sizes) chunks->starts.push_back(chunks->starts.back() + s);
    // Makes the last chunk end at the end of the image, whatever the sizes add up to. The list
    // needs at least one size, as chunk 0 reads starts[1].
    chunks->starts.back() = image.size();
    const size_t n = sizes.size();
    // Reports already recorded by earlier runs on this device; the waits count from here and only
    // the later statuses are returned.
    const size_t before = recorder.Count(HostKind::FwUpload);
    auto send = [this, chunks, n](size_t i) {
      const std::vector<size_t>& at = chunks->starts;
      return Upgrade(Bytes(chunks->image, at[i]), static_cast<uint32_t>(at[i + 1] - at[i]),
                     static_cast<uint32_t>(chunks->image.size()), i + 1 == n ? 1 : 0,
                     i == 0 ? 0 : 1);
    };
    if (how == Deliver::FromCallback) {
      // The reaction is in place before the first chunk is sent, because the request for the
      // second can arrive at once.
      recorder.SetReaction(HostKind::FwUpload, [chunks, n, send](const testhost::HostEvent& e) {
        size_t i;
        {
          std::lock_guard<std::mutex> lock(chunks->mu);
          // A status of 0 asks for a chunk only while chunks are left; after the last one it is
          // the final report. A status other than 0 means the upload has ended, so nothing more is
          // sent.
          if (e.words[0] != 0 || chunks->next >= n) return;
          i = chunks->next++;
        }
        // Sent after the lock is released, so that a report delivered during the call can enter
        // this reaction again without a deadlock on mu.
        send(i);
      });
    }
    EXPECT_EQ(send(0), NC_SUCCESSFUL);
    if (how == Deliver::FromHostThread) {
      for (size_t i = 1; i < n; ++i) {
        // Chunk i may go out once i reports have come in since the start, each asking for one more
        // chunk. On a timeout the loop stops, and the short status list shows the failure to the
        // caller.
        if (!recorder.WaitFor(HostKind::FwUpload, before + i, std::chrono::milliseconds(kWaitMs)))
          break;
        EXPECT_EQ(send(i), NC_SUCCESSFUL);
      }
    }
    // n chunks bring n reports: n - 1 requests for a further chunk and one final status. The
    // result of the wait is not checked here, since the returned statuses are compared by the
    // tests.
    recorder.WaitFor(HostKind::FwUpload, before + n, std::chrono::milliseconds(kWaitMs));
    recorder.SetReaction(HostKind::FwUpload, nullptr);
    return Statuses(before);
  }

  std::vector<int32_t> Statuses(size_t from = 0) const {
    std::vector<int32_t> out;
    const auto events = recorder.EventsOf(HostKind::FwUpload);
    for (size_t i = from; i < events.size(); ++i) out.push_back(static_cast<int32_t>(events[i].words[0]));
    return out;
  }
  bool WaitStatuses(size_t n, int ms = kWaitMs) const {
    return recorder.WaitFor(HostKind::FwUpload, n, std::chrono::milliseconds(ms));
  }
  // Upload number index once the camera has answered it (an empty record
  // when it never does).
  FirmwareUpload Ended(size_t index) const {
    if (!cgi->WaitForUpload(index, [](const FirmwareUpload& u) { return u.ended; }, kWaitMs))
      return FirmwareUpload();
    return cgi->Uploads()[index];
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> out;
    for (const camsim::Request& r : sim->Requests()) out.push_back(r.Path());
    return out;
  }

  // Only a reference, so the plug-in has to outlive the camera; the tests keep it in the fixture,
  // which is destroyed after the locals of the test body.
  const DriverPlugin& plugin;
  std::unique_ptr<camsim::Camera> sim;
  std::shared_ptr<VelmoraFirmwareCgi> cgi;
  DevHandle dev = nullptr;
  HostRecorder recorder;
};

// The upload as the camera received it carries exactly this image.
void ExpectBody(const FirmwareCamera& cam, size_t index, const std::string& image) {
  const FirmwareUpload up = cam.Ended(index);
  // A fatal failure leaves only this helper and the calling test goes on. Without the check, an
  // upload that did not end would be compared as an empty record.
  ASSERT_TRUE(up.ended);
  EXPECT_TRUE(up.complete);
  EXPECT_TRUE(up.HeadMatches()) << up.head;
  EXPECT_TRUE(up.TailMatches()) << up.tail;
  // The announced length is known from the total given with the first chunk: for 300000 image
  // bytes it is 178 + 300000 + 48 = 300226.
  EXPECT_EQ(up.announced, 178 + image.size() + 48);
  EXPECT_EQ(up.imageBytes, image.size());
  EXPECT_EQ(up.imageMd5, camsim::Md5HexOf(image));
}

class FirmwareUpgradeTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test works with its own DriverPlugin
  // object.
  DriverPlugin plugin;
};

TEST_F(FirmwareUpgradeTest, BodiesReachTheCameraByteExactInEveryChunking) {
  struct Case {
    const char* name;
    size_t imageSize;
    std::vector<size_t> chunks;
    Deliver how;
  };
  // The rows vary the number of chunks, their size down to 0 and the delivering thread. In the
  // last row 16 chunks of 65536 bytes make up exactly the 1 << 20 bytes of the image.
  const Case cases[] = {
      {"whole image in one call", 5000, {5000}, Deliver::FromHostThread},
      {"empty image in one call", 0, {0}, Deliver::FromHostThread},
      {"three chunks from the callback", 300000, {100000, 150000, 50000}, Deliver::FromCallback},
      {"three chunks from a host thread", 300000, {100000, 150000, 50000},
       Deliver::FromHostThread},
      {"one-byte chunks from the callback", 7, {1, 1, 1, 1, 1, 1, 1}, Deliver::FromCallback},
      {"an empty chunk in the middle", 4000, {1000, 0, 3000}, Deliver::FromHostThread},
      {"64 KiB chunks from a host thread", 1 << 20, std::vector<size_t>(16, 65536),
       Deliver::FromHostThread},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareCamera cam(plugin);
    const std::string image = Image(c.imageSize, seed++);
    const std::vector<int32_t> statuses = cam.Run(image, c.chunks, c.how);
    // A request for every chunk after the first, then the final report.
    EXPECT_EQ(statuses, std::vector<int32_t>(c.chunks.size(), 0));
    ExpectBody(cam, 0, image);
    // The exact list also shows that an accepted image is followed by no restart request.
    EXPECT_EQ(cam.Paths(), (std::vector<std::string>{VelmoraFirmwareCgi::kBeforeUpgradePath,
                                                      VelmoraFirmwareCgi::kUploadPath}));
  }
}

TEST_F(FirmwareUpgradeTest, UploadRequestCarriesTheCameraHeadersAndCredentialsOnly) {
  FirmwareCamera cam(plugin);
  const std::string image = Image(1000, 9);
  cam.Run(image, {1000}, Deliver::FromHostThread);
  const camsim::Request req = cam.Ended(0).request;
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, VelmoraFirmwareCgi::kUploadTarget);
  EXPECT_EQ(req.Header("Accept"), "text/html, application/xhtml+xml, */*");
  EXPECT_EQ(req.Header("Content-Type"),
            "multipart/form-data; boundary=------------------------5c7023f32c31289b");
  EXPECT_EQ(req.HeaderCount("Expect"), 0u) << "no 100-continue is announced";
  // The length is 1226 bytes, given up front even though the image may arrive from the host in
  // pieces.
  EXPECT_EQ(req.Header("Content-Length"), std::to_string(178 + 1000 + 48));
  EXPECT_EQ(req.Header("Authorization"),
            "Basic " + camsim::Base64Of(std::string(drivertest::kUser) + ":" +
                                        drivertest::kPassword));
  // The listed headers come in the listed order.
  std::vector<std::string> names;
  // Keeps just the two listed names, so headers that libcurl adds between them do not disturb the
  // comparison.
  for (const auto& h : req.headers)
    if (h.first == "Accept" || h.first == "Content-Type") names.push_back(h.first);
  EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Content-Type"}));
  const camsim::Request prep = cam.sim->Requests().front();
  EXPECT_EQ(prep.method, "GET");
  EXPECT_EQ(prep.target, VelmoraFirmwareCgi::kBeforeUpgradePath);
}

TEST_F(FirmwareUpgradeTest, CameraAnswersGiveTheFinalStatusAndARefusalRestarts) {
  struct Case {
    const char* name;
    Reply reply;
    int32_t status;
    bool restart;
  };
  // A reply text that is no OK ends in 200, 201 or 202 and a restart, and the page sent with HTTP
  // 500 counts as such a text. When the connection breaks without a reply, the status is the
  // libcurl code and no restart follows.
  const Case cases[] = {
      {"OK", Reply::Http(200, "OK\r\n"), 0, false},
      {"OK inside a word", Reply::Http(200, "BOOKED"), 0, false},
      {"authentication error in capitals", Reply::Http(200, "AUTHENTICATION ERROR"), 201, true},
      {"invalid in any case", Reply::Http(200, "image InVaLiD"), 202, true},
      {"both refusals: authentication first", Reply::Http(200, "invalid authentication error"),
       201, true},
      {"other text", Reply::Http(200, "busy"), 200, true},
      {"HTTP error with a body", Reply::Http(500, "<html>Internal Server Error</html>"), 200,
       true},
      {"slow OK", Reply::Pieces({{300, "HTTP/1.0 200 OK\r\n\r\n"}, {300, "OK"}}), 0, false},
      {"closed without an answer", Reply::Raw(""), kGotNothing, false},
      {"reset instead of an answer", Reply::ResetConnection(), kRecvError, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareCamera cam(plugin);
    cam.cgi->SetUploadReplies({c.reply});
    // The restart's reply goes nowhere, least of all to the host's output.
    cam.sim->SetPathReply(VelmoraFirmwareCgi::kRestartPath,
                          Reply::Http(200, "restart-reply-marker"));
    const std::string image = Image(20000, 3);
    // libcurl writes a reply body to stdout when no write function is set, so the output is
    // captured for the whole run and searched for the marker of the restart's reply.
    testing::internal::CaptureStdout();
    const std::vector<int32_t> statuses = cam.Run(image, {8000, 12000}, Deliver::FromHostThread);
    const std::string out = testing::internal::GetCapturedStdout();
    // The 0 asks for the second chunk; the status after it is the verdict on the image.
    EXPECT_EQ(statuses, (std::vector<int32_t>{0, c.status}));
    // Read without a wait: the restart has to have reached the camera by the time the final report
    // is given to the host.
    EXPECT_EQ(cam.cgi->RestartCount(), c.restart ? 1u : 0u);
    EXPECT_EQ(out.find("restart-reply-marker"), std::string::npos);
    ExpectBody(cam, 0, image);
  }
}

TEST_F(FirmwareUpgradeTest, PreparationThatFailsIsReportedBeforeTheCallReturns) {
  struct Case {
    const char* name;
    Reply reply;
    int32_t status;
  };
  const Case cases[] = {
      {"authentication error", Reply::Http(200, "Authentication Error"), 201},
      {"not ready", Reply::Http(200, "busy"), 200},
      {"invalid does not count here", Reply::Http(200, "invalid"), 200},
      {"reset", Reply::ResetConnection(), kRecvError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareCamera cam(plugin);
    cam.cgi->SetBeforeUpgradeReply(c.reply);
    const std::string image = Image(100, 4);
    // The call itself succeeds although the preparation fails; the host learns of the failure
    // through the callback alone.
    EXPECT_EQ(cam.Upgrade(Bytes(image, 0), 100, 100, 1, 0), NC_SUCCESSFUL);
    // There is deliberately no wait before this line, so a report that came only after the return
    // would fail the test.
    EXPECT_EQ(cam.Statuses(), std::vector<int32_t>{c.status});
    EXPECT_EQ(cam.Paths(), std::vector<std::string>{VelmoraFirmwareCgi::kBeforeUpgradePath});
  }
}

TEST_F(FirmwareUpgradeTest, UnreachableCameraReportsTheConnectFailure) {
  // A camera is started and stopped again just to obtain an address and port on which nothing
  // listens any more.
  uint16_t port;
  std::string address;
  {
    FirmwareCamera gone(plugin);
    port = gone.sim->port();
    address = gone.sim->address();
  }
  const DevHandle dev = plugin.Create(0, address, port);
  HostRecorder recorder;
  recorder.RegisterAll(plugin.cam, dev);
  EXPECT_EQ(plugin.cam.FirmwareUpgrade(reinterpret_cast<const uint8_t*>("x"), 1, 1, 1, 0, dev),
            NC_SUCCESSFUL);
  ASSERT_EQ(recorder.Count(HostKind::FwUpload), 1u);
  EXPECT_EQ(recorder.EventsOf(HostKind::FwUpload)[0].words[0], NC_Word{kCouldNotConnect});
  plugin.cam.Quit(dev);
}

TEST_F(FirmwareUpgradeTest, WrongCredentialsEndTheUploadWithTheCameraRefusal) {
  FirmwareCamera cam(plugin);
  // The preparation passes; the upload meets a camera that wants others.
  cam.sim->SetPublic(VelmoraFirmwareCgi::kBeforeUpgradePath);
  // Only the password changes in this copy of the camera's settings, so the device's credentials,
  // fixed when it was created, no longer match.
  camsim::AuthConfig auth = cam.sim->auth();
  auth.password = "other";
  cam.sim->SetAuth(auth);
  const std::string image = Image(5000, 16);
  // The camera's refusal page holds none of the known texts, so it ends as 200 like other unknown
  // replies.
  EXPECT_EQ(cam.Run(image, {5000}, Deliver::FromHostThread), std::vector<int32_t>{200});
  EXPECT_TRUE(cam.cgi->Uploads().empty());
  EXPECT_EQ(cam.cgi->RestartCount(), 0u) << "the restart is refused as well";
}

TEST_F(FirmwareUpgradeTest, RedirectIsNotFollowedWithTheCredentials) {
  FirmwareCamera elsewhere(plugin);
  FirmwareCamera cam(plugin);
  const std::string location = elsewhere.sim->BaseUrl() + VelmoraFirmwareCgi::kBeforeUpgradePath;
  cam.cgi->SetBeforeUpgradeReply(Reply::Http(302, "", {{"Location", location}}));
  EXPECT_EQ(cam.Upgrade(reinterpret_cast<const uint8_t*>("x"), 1, 1, 1, 0), NC_SUCCESSFUL);
  // The 302 is taken as the answer itself, and its empty body counts as a text without OK.
  EXPECT_EQ(cam.Statuses(), std::vector<int32_t>{200});
  EXPECT_EQ(elsewhere.sim->ConnectionCount(), 0u);
}

TEST_F(FirmwareUpgradeTest, AbortWhileWaitingForAChunkEndsTheUploadWithoutRestart) {
  FirmwareCamera cam(plugin);
  const std::string image = Image(30000, 5);
  ASSERT_EQ(cam.Upgrade(Bytes(image, 0), 10000, 30000, 0, 0), NC_SUCCESSFUL);
  ASSERT_TRUE(cam.WaitStatuses(1));
  // 10178 is the head of 178 bytes plus the first chunk of 10000. Once the camera has them the
  // upload has nothing left to send, so the abort meets it while it waits for the host.
  ASSERT_TRUE(cam.cgi->WaitForUpload(0, [](const FirmwareUpload& u) { return u.received >= 10178; },
                                     kWaitMs));
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(cam.Abort(), NC_SUCCESSFUL);
  ASSERT_TRUE(cam.WaitStatuses(2));
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_EQ(cam.Statuses(), (std::vector<int32_t>{0, kAbortedByCallback}));
  const FirmwareUpload up = cam.Ended(0);
  EXPECT_TRUE(up.ended);
  // The camera saw the connection end at about a third of the 30226 bytes announced.
  EXPECT_FALSE(up.complete);
  EXPECT_EQ(cam.cgi->RestartCount(), 0u);
}

TEST_F(FirmwareUpgradeTest, AbortWithNothingRunningSendsNothing) {
  FirmwareCamera cam(plugin);
  EXPECT_EQ(cam.Upgrade(nullptr, 0, 0, 1, 0), NC_SUCCESSFUL);
  EXPECT_EQ(cam.Upgrade(nullptr, 0, 0, 1, 1), NC_SUCCESSFUL);
  // Null data starts no upload even with a total given. An empty image, by contrast, comes with a
  // pointer that is not null and is uploaded.
  EXPECT_EQ(cam.Upgrade(nullptr, 0, 5000, 1, 0), NC_SUCCESSFUL);
  // Quitting first joins any upload thread, so a connection or report that came late would still
  // be seen by the checks below.
  cam.Quit();
  EXPECT_EQ(cam.sim->ConnectionCount(), 0u);
  EXPECT_TRUE(cam.Statuses().empty());
}

TEST_F(FirmwareUpgradeTest, ImageTooLargeForTheBodySizeIsRefusedBeforeAnyRequest) {
  FirmwareCamera cam(plugin);
  // The second value is the smallest total that is refused: 0xFFFFFFFF - 225 + 226 is 2^32, one
  // more than 32 bits hold.
  const uint32_t sizes[] = {0xFFFFFFFFu, 0xFFFFFFFFu - 225u};
  for (uint32_t total : sizes) {
    SCOPED_TRACE(total);
    // Drops the report of the previous size, so that each round expects exactly one status.
    cam.recorder.Clear();
    EXPECT_EQ(cam.Upgrade(reinterpret_cast<const uint8_t*>("x"), 1, total, 0, 0), NC_SUCCESSFUL);
    EXPECT_EQ(cam.Statuses(), std::vector<int32_t>{kImageTooLarge});
  }
  EXPECT_EQ(cam.sim->ConnectionCount(), 0u);
}

TEST_F(FirmwareUpgradeTest, ChunksBeyondTheTotalNeverGoPastTheAnnouncedBody) {
  FirmwareCamera cam(plugin);
  const std::string image = Image(3000, 15);
  ASSERT_EQ(cam.Upgrade(Bytes(image, 0), 1000, 2000, 0, 0), NC_SUCCESSFUL);
  ASSERT_TRUE(cam.WaitStatuses(1));
  // Brings the delivered bytes to 3000 against a total of 2000. The total passed here is 0: the
  // one from the first chunk stays in force.
  ASSERT_EQ(cam.Upgrade(Bytes(image, 1000), 2000, 0, 1, 1), NC_SUCCESSFUL);
  ASSERT_TRUE(cam.WaitStatuses(2));
  const FirmwareUpload up = cam.Ended(0);
  EXPECT_EQ(up.announced, 178u + 2000u + 48u);
  EXPECT_TRUE(up.complete);
  // 2226 bytes arrive and not 3226, so the surplus of 1000 does not run into whatever would follow
  // on the connection.
  EXPECT_EQ(up.received, up.announced);
  // The camera judges what it got; this one takes anything.
  EXPECT_EQ(cam.Statuses(), (std::vector<int32_t>{0, 0}));
}

TEST_F(FirmwareUpgradeTest, NewImageWhileAnUploadRunsIsRefusedAndTheRunningOneGoesOn) {
  FirmwareCamera cam(plugin);
  const std::string image = Image(20000, 6);
  ASSERT_EQ(cam.Upgrade(Bytes(image, 0), 5000, 20000, 0, 0), NC_SUCCESSFUL);
  ASSERT_TRUE(cam.WaitStatuses(1));
  const std::string other = Image(100, 7);
  // With more = 0 this call begins a new image, which the device refuses through the return value;
  // the exact status list below shows that no report is made for it.
  EXPECT_EQ(cam.Upgrade(Bytes(other, 0), 100, 100, 1, 0), NC_TOO_MANY_CLIENTS);
  EXPECT_EQ(cam.Upgrade(Bytes(image, 5000), 15000, 0, 1, 1), NC_SUCCESSFUL);
  ASSERT_TRUE(cam.WaitStatuses(2));
  EXPECT_EQ(cam.Statuses(), (std::vector<int32_t>{0, 0}));
  ExpectBody(cam, 0, image);
  EXPECT_EQ(cam.cgi->Uploads().size(), 1u);
}

// A 200 reply that the camera holds after its header until the test
// releases it (or kWaitMs pass), then ends with body.
Reply HeldUntil(std::shared_ptr<std::atomic<bool>> release, std::string body) {
  Reply r = Reply::Raw("HTTP/1.0 200 OK\r\n\r\n");
  r.stream = [release, body](camsim::ReplyStream& out) {
    for (int waited = 0; waited < kWaitMs && !release->load(); waited += 10)
      if (!out.Wait(10)) return;
    out.Write(body);
  };
  return r;
}

// A first chunk from another host thread in each phase of a running
// upgrade, held there by the camera or by the host: refused at once, with no
// report and nothing sent, while the running one completes as if it had
// been alone.
TEST_F(FirmwareUpgradeTest, NewImageInEveryPhaseOfARunningUpgradeIsRefused) {
  enum class Held { Preparation, Chunk, Restart };
  struct Case {
    const char* name;
    Held held;
    // The request the running upgrade has sent when the new image comes.
    const char* runningPath;
    std::vector<uint32_t> chunks;
    std::vector<int32_t> statuses;
  };
  const Case cases[] = {
      {"preparation", Held::Preparation, VelmoraFirmwareCgi::kBeforeUpgradePath, {4000, 6000},
       {0, 0}},
      {"upload waiting for a chunk", Held::Chunk, VelmoraFirmwareCgi::kUploadPath, {4000, 6000},
       {0, 0}},
      {"restart", Held::Restart, VelmoraFirmwareCgi::kRestartPath, {10000}, {202}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwareCamera cam(plugin);
    auto release = std::make_shared<std::atomic<bool>>(false);
    if (c.held == Held::Preparation) cam.cgi->SetBeforeUpgradeReply(HeldUntil(release, "OK"));
    if (c.held == Held::Restart) {
      cam.cgi->SetUploadReplies({Reply::Http(200, "invalid")});
      cam.sim->SetPathReply(VelmoraFirmwareCgi::kRestartPath, HeldUntil(release, ""));
    }
    const std::string image = Image(10000, 30);
    const bool whole = c.chunks.size() == 1;
    std::thread running([&] {
      EXPECT_EQ(cam.Upgrade(Bytes(image, 0), c.chunks[0], 10000, whole ? 1 : 0, 0),
                NC_SUCCESSFUL);
    });
    const bool sent = cam.sim->WaitForRecords(
        [&](const std::vector<const camsim::ConnectionRecord*>& records) {
          for (const camsim::ConnectionRecord* r : records)
            for (const camsim::Request& q : r->requests)
              if (q.Path() == c.runningPath) return true;
          return false;
        },
        kWaitMs);
    EXPECT_TRUE(sent);
    const std::string other = Image(100, 31);
    EXPECT_EQ(cam.Upgrade(Bytes(other, 0), 100, 100, 1, 0), NC_TOO_MANY_CLIENTS);
    *release = true;
    running.join();
    if (!whole) {
      ASSERT_TRUE(cam.WaitStatuses(1));
      EXPECT_EQ(cam.Upgrade(Bytes(image, c.chunks[0]), c.chunks[1], 0, 1, 1), NC_SUCCESSFUL);
    }
    ASSERT_TRUE(cam.WaitStatuses(c.statuses.size()));
    EXPECT_EQ(cam.Statuses(), c.statuses);
    ExpectBody(cam, 0, image);
    EXPECT_EQ(cam.cgi->Uploads().size(), 1u);
    size_t preparations = 0;
    for (const std::string& path : cam.Paths())
      preparations += path == VelmoraFirmwareCgi::kBeforeUpgradePath ? 1 : 0;
    EXPECT_EQ(preparations, 1u);
  }
}

// Two host threads with a first chunk at the same moment, while the
// preparation takes its time: one upgrade runs, the other call is refused.
TEST_F(FirmwareUpgradeTest, FirstChunksAtOnceStartExactlyOneUpgrade) {
  FirmwareCamera cam(plugin);
  cam.cgi->SetBeforeUpgradeReply(Reply::Pieces({{300, "HTTP/1.0 200 OK\r\n\r\nOK"}}));
  const std::string images[2] = {Image(6000, 32), Image(7000, 33)};
  int32_t results[2] = {-1, -1};
  std::atomic<bool> go{false};
  std::vector<std::thread> callers;
  for (int i = 0; i < 2; ++i) {
    callers.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      // The first half only: the winner's upload then waits for the host.
      results[i] = cam.Upgrade(Bytes(images[i], 0), 3000,
                               static_cast<uint32_t>(images[i].size()), 0, 0);
    });
  }
  go = true;
  for (std::thread& t : callers) t.join();
  const int winner = results[0] == NC_SUCCESSFUL ? 0 : 1;
  EXPECT_EQ(results[winner], NC_SUCCESSFUL);
  EXPECT_EQ(results[1 - winner], NC_TOO_MANY_CLIENTS);
  ASSERT_TRUE(cam.WaitStatuses(1));
  const std::string& image = images[winner];
  EXPECT_EQ(cam.Upgrade(Bytes(image, 3000), static_cast<uint32_t>(image.size() - 3000), 0, 1, 1),
            NC_SUCCESSFUL);
  ASSERT_TRUE(cam.WaitStatuses(2));
  ExpectBody(cam, 0, image);
  cam.Quit();
  EXPECT_EQ(cam.Statuses(), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(cam.cgi->Uploads().size(), 1u);
  EXPECT_EQ(cam.Paths(), (std::vector<std::string>{VelmoraFirmwareCgi::kBeforeUpgradePath,
                                                    VelmoraFirmwareCgi::kUploadPath}));
}

TEST_F(FirmwareUpgradeTest, UpgradesInARowOnOneCamera) {
  FirmwareCamera cam(plugin);
  const std::string first = Image(50000, 10);
  const std::string second = Image(70000, 11);
  const std::string third = Image(3000, 12);
  EXPECT_EQ(cam.Run(first, {20000, 30000}, Deliver::FromHostThread), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(cam.Run(second, {10000, 60000}, Deliver::FromCallback), (std::vector<int32_t>{0, 0}));
  // The next upgrade started from inside the final report, on the upload
  // thread that is about to end.
  std::mutex mu;
  bool started = false;
  // The lambda uses mu, started and third by reference, so they have to live until the upload
  // threads have been joined by the Quit below.
  cam.recorder.SetReaction(HostKind::FwUpload, [&](const testhost::HostEvent&) {
    {
      std::lock_guard<std::mutex> lock(mu);
      // The third image's own final report enters this reaction too; without the flag it would
      // start yet another upload, and so on.
      if (started) return;
      started = true;
    }
    EXPECT_EQ(cam.Upgrade(Bytes(third, 0), 3000, 3000, 1, 0), NC_SUCCESSFUL);
  });
  const std::string fourth = Image(1000, 13);
  ASSERT_EQ(cam.Upgrade(Bytes(fourth, 0), 1000, 1000, 1, 0), NC_SUCCESSFUL);
  // Two reports each from the first two runs and one each for the fourth and third image make 6.
  ASSERT_TRUE(cam.WaitStatuses(6));
  cam.recorder.SetReaction(HostKind::FwUpload, nullptr);
  // Joins the upload threads, the one that ran the last reaction included.
  cam.Quit();
  EXPECT_EQ(cam.Statuses(), std::vector<int32_t>(6, 0));
  ASSERT_EQ(cam.cgi->Uploads().size(), 4u);
  ExpectBody(cam, 0, first);
  ExpectBody(cam, 1, second);
  // The fourth image comes before the third here, because the third was started from the fourth
  // one's final report.
  ExpectBody(cam, 2, fourth);
  ExpectBody(cam, 3, third);
}

// A camera that reads the whole body and then trickles its answer, fast
// enough for the speed limit: the wait for the reply ends about two minutes
// after the last body byte, as timed out and without a restart, and the next
// upgrade goes through.  Real time: it runs as a test of its own, beside the
// others.
TEST_F(FirmwareUpgradeTest, ReplyTrickledAfterTheBodyEndsTimedOutAfterItsBound) {
  constexpr int64_t kReplyWaitMs = 120000;
  FirmwareCamera cam(plugin);
  cam.cgi->SetUploadReplies(
      {Reply::Trickle("HTTP/1.0 200 OK\r\n\r\n", 500, 2 * kReplyWaitMs), Reply::Http(200, "OK")});
  const std::string image = Image(5000, 40);
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(cam.Upgrade(Bytes(image, 0), 5000, 5000, 1, 0), NC_SUCCESSFUL);
  ASSERT_TRUE(cam.WaitStatuses(1, 2 * kReplyWaitMs));
  EXPECT_GE(MsSince(start), kReplyWaitMs);
  EXPECT_EQ(cam.Statuses(), std::vector<int32_t>{kTimedOut});
  EXPECT_TRUE(cam.Ended(0).complete);
  EXPECT_EQ(cam.cgi->RestartCount(), 0u);
  const std::string next = Image(3000, 41);
  EXPECT_EQ(cam.Run(next, {3000}, Deliver::FromHostThread), std::vector<int32_t>{0});
  ExpectBody(cam, 1, next);
}

TEST_F(FirmwareUpgradeTest, QuitWhileTheUploadWaitsForAChunkReturnsPromptly) {
  // Counted before the camera and the device exist, so that the comparison at the end shows
  // threads left behind by either.
  const int threadsBefore = testhost::SettledThreadCount();
  FirmwareCamera cam(plugin);
  const std::string image = Image(10000, 8);
  ASSERT_EQ(cam.Upgrade(Bytes(image, 0), 4000, 10000, 0, 0), NC_SUCCESSFUL);
  ASSERT_TRUE(cam.WaitStatuses(1));
  const Clock::time_point start = Clock::now();
  cam.Quit();
  EXPECT_LT(MsSince(start), 2000);
  // Quit does not drop the upload silently: the host still gets a final status, and it is recorded
  // by the time Quit returns.
  EXPECT_EQ(cam.Statuses(), (std::vector<int32_t>{0, kAbortedByCallback}));
  EXPECT_EQ(cam.cgi->RestartCount(), 0u);
  // The camera is stopped before the count is taken, to compare the same state as at the start.
  cam.sim->Stop();
  EXPECT_LE(testhost::WaitThreadCount(threadsBefore), threadsBefore);
}

TEST_F(FirmwareUpgradeTest, QuitWhileTheRestartWaitsForTheCameraReturnsPromptly) {
  FirmwareCamera cam(plugin);
  cam.cgi->SetUploadReplies({Reply::Http(200, "invalid")});
  cam.sim->SetPathReply(VelmoraFirmwareCgi::kRestartPath, Reply::NeverAnswer());
  ASSERT_EQ(cam.Upgrade(reinterpret_cast<const uint8_t*>("abc"), 3, 3, 1, 0), NC_SUCCESSFUL);
  // Waits until the camera holds the restart request; only then does Quit meet a transfer that is
  // waiting for its answer.
  ASSERT_TRUE(cam.sim->WaitForRecords(
      [](const std::vector<const camsim::ConnectionRecord*>& records) {
        for (const camsim::ConnectionRecord* r : records)
          for (const camsim::Request& q : r->requests)
            if (q.Path() == VelmoraFirmwareCgi::kRestartPath) return true;
        return false;
      },
      kWaitMs));
  const Clock::time_point start = Clock::now();
  cam.Quit();
  EXPECT_LT(MsSince(start), 2000);
  // The verdict on the image stands: the interrupted restart does not replace 202 with a libcurl
  // code.
  EXPECT_EQ(cam.Statuses(), std::vector<int32_t>{202});
}

TEST_F(FirmwareUpgradeTest, SilentCameraAndSilentHostEndInBoundedTime) {
  // Three waits on the clock at once: a host that stops delivering chunks,
  // a camera that stops reading the body, and a preparation never answered.
  FirmwareCamera stalledHost(plugin);
  FirmwareCamera stalledCamera(plugin);
  FirmwareCamera silentPreparation(plugin);
  stalledCamera.cgi->SetReadLimit(1000);
  silentPreparation.cgi->SetBeforeUpgradeReply(Reply::NeverAnswer());
  // At 8 MiB the body is meant to exceed what the socket buffers take in, so sending blocks once
  // the camera has stopped reading after its limit.
  const std::string image = Image(8 << 20, 14);
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(stalledHost.Upgrade(Bytes(image, 0), 1000, 5000, 0, 0), NC_SUCCESSFUL);
  ASSERT_EQ(stalledCamera.Upgrade(Bytes(image, 0), static_cast<uint32_t>(image.size()),
                                  static_cast<uint32_t>(image.size()), 1, 0),
            NC_SUCCESSFUL);
  // The preparation runs inside the call and holds its thread until it times out. After the join
  // its report is there and needs no wait, while the other two uploads have been running on their
  // own clocks.
  std::thread prep([&] {
    silentPreparation.Upgrade(Bytes(image, 0), 10, 10, 1, 0);
  });
  prep.join();
  EXPECT_EQ(silentPreparation.Statuses(), std::vector<int32_t>{kTimedOut});
  // The wait gets 40 seconds in place of the usual 10, to leave room for the upload's own timeout.
  // The first of the two reports is the request for the chunk that the host withholds.
  ASSERT_TRUE(stalledHost.WaitStatuses(2, 40000));
  ASSERT_TRUE(stalledCamera.WaitStatuses(1, 40000));
  EXPECT_EQ(stalledHost.Statuses(), (std::vector<int32_t>{0, kTimedOut}));
  EXPECT_EQ(stalledCamera.Statuses(), std::vector<int32_t>{kTimedOut});
  EXPECT_LT(MsSince(start), 40000);
  EXPECT_EQ(stalledHost.cgi->RestartCount() + stalledCamera.cgi->RestartCount(), 0u);
}

// Every request of an upgrade goes to the camera itself, whatever proxy the
// environment names.
using FirmwareUpgradeBesideAProxyTest = drivertest::PluginBesideAProxy;

TEST_F(FirmwareUpgradeBesideAProxyTest, PreparationUploadAndRestartReachTheCamera) {
  ASSERT_FALSE(proxy.url().empty());
  FirmwareCamera cam(plugin);
  cam.cgi->SetUploadReplies({Reply::Http(200, "invalid")});
  const std::string image = Image(20000, 42);
  EXPECT_EQ(cam.Run(image, {8000, 12000}, Deliver::FromHostThread),
            (std::vector<int32_t>{0, 202}));
  ExpectBody(cam, 0, image);
  cam.Quit();
  EXPECT_EQ(cam.Paths(), (std::vector<std::string>{VelmoraFirmwareCgi::kBeforeUpgradePath,
                                                    VelmoraFirmwareCgi::kUploadPath,
                                                    VelmoraFirmwareCgi::kRestartPath}));
  EXPECT_EQ(proxy.Connections(), 0u);
}

}  // namespace
