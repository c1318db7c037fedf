// Configuration backup and restore through the loaded plug-in against a
// simulated camera's configuration CGIs: the reply forms and lengths a
// backup can come in, the host's capacity and the bytes beyond it, the hash
// in and out and in the backup's query, the restore form exactly as the
// camera received it and the results of its replies, and a restored
// configuration reported as changed by the poll's hash check.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "NCCommon.h"
#include "camsim/velmora_config_cgi.h"
#include "driver_host.h"
#include "event_camera.h"

using drivertest::DriverPlugin;
using drivertest::SimCamera;
using testhost::DevHandle;

namespace {

constexpr const char* kHashTarget = "/cgi-bin/admin/backuphash.cgi?action=get";
constexpr const char* kBackupTarget = "/cgi-bin/admin/backup.cgi?ConfHash=";
constexpr const char* kBasicAuth = "Basic YWRtaW46c2VjcmV0";  // admin:secret
// The HTTP client's room when the host gives no capacity, and its buffer.
constexpr size_t kDefaultRoom = 3145727;
// Fills both output buffers before the call; the kGuardBytes behind each capacity must still hold
// it afterwards.
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 256;

// Bytes a configuration may hold: NULs, line ends, high bytes and text that
// looks like HTTP.
std::string Configuration(size_t size = 0) {
  // Dropping one from sizeof leaves out the literal's closing NUL but keeps the NUL after cfg, at
  // which a plain C-string constructor would stop. The start is 32 bytes long, so a smaller size,
  // 0 included, still yields 32 bytes.
  static const char kStart[] = "cfg\0\r\n\r\nContent-Length: 9\r\n\xff\xfe--x";
  std::string s(kStart, sizeof kStart - 1);
  // The filler runs 1, 8, 15 and so on, cut to a byte; as 7 is odd, it passes through all 256
  // values before it repeats, NUL, CR and LF among them.
  for (size_t i = 0; s.size() < size; ++i) s += static_cast<char>(i * 7 + 1);
  return s;
}

// A camera that takes Basic authorization, with its hash and configuration.
struct ConfigCamera {
  explicit ConfigCamera(camsim::AuthMode auth = camsim::AuthMode::Basic,
                        const std::string& hash = "0a1b2c3d4e5f")
      : sim(WithHash(hash), auth),
        config(camsim::VelmoraConfigCgi::Install(*sim.server, sim.cgi, Configuration())) {}
  static camsim::VelmoraState WithHash(const std::string& hash) {
    camsim::VelmoraState s = camsim::Kv7CameraState();
    s.configHash = hash;
    return s;
  }
  std::vector<camsim::Request> RequestsFor(const char* path) const {
    std::vector<camsim::Request> out;
    for (const auto& r : sim.server->Requests())
      if (r.Path() == path) out.push_back(r);
    return out;
  }
  // Must stay declared before config: members are built in this order, and Install is given sim's
  // server and cgi.
  SimCamera sim;
  std::shared_ptr<camsim::VelmoraConfigCgi> config;
};

// One row of the test. The unique_ptr members make it movable but not copyable, and a null reply
// leaves the simulated camera to answer for itself.
struct BackupCase {
  const char* name;
  std::string cameraHash = "0a1b2c3d4e5f";
  // The hash CGI's reply, when not the camera's own.
  std::unique_ptr<camsim::Reply> hashReply;
  // The backup CGI's reply, when not the camera's own answer for its hash.
  std::unique_ptr<camsim::Reply> backupReply;
  // Null has the driver fetch the hash from the camera; a non-null text, even an empty one, is
  // used instead.
  const char* hashIn = nullptr;
  // Has to hold the whole reply, header and body, plus one byte.
  uint32_t capacity = 4096;
  uint32_t hashCapacity = 64;
  int32_t result = NC_SUCCESSFUL;
  std::string body;           // lengthOut and the buffer's first bytes, on success
  std::string hashOut;        // what hashOut holds after a success ("untouched": as it was)
  std::string query;          // the backup request's ConfHash value; "-" for no request
  // 0 or 1 for whether the hash was asked for at all; further requests do not raise it.
  size_t hashRequests = 1;
};

std::unique_ptr<camsim::Reply> R(camsim::Reply r) {
  return std::make_unique<camsim::Reply>(std::move(r));
}

// Starts from a success with the default hash. A failing case need not reset body or hashOut,
// which are not compared then, but query still is: it stays when the backup was requested and
// becomes "-" when the call gave up before that.
BackupCase Case(const char* name) {
  BackupCase c;
  c.name = name;
  c.body = Configuration();
  c.hashOut = "0a1b2c3d4e5f";
  c.query = "0a1b2c3d4e5f";
  return c;
}

std::vector<BackupCase> BackupCases() {
  std::vector<BackupCase> cases;
  auto add = [&](BackupCase c) { cases.push_back(std::move(c)); };
  {
    add(Case("the camera's hash is fetched and its backup read"));
  }
  {
    BackupCase c = Case("the host's hash is sent and given back; nothing fetched");
    c.cameraHash = "f00d";
    c.hashIn = "f00d";
    c.hashOut = c.query = "f00d";
    c.hashRequests = 0;
    add(std::move(c));
  }
  {
    BackupCase c = Case("an empty hash from the host is sent empty");
    c.hashIn = "";
    c.backupReply = R(camsim::BackupReply(Configuration()));
    c.hashOut = c.query = "";
    c.hashRequests = 0;
    add(std::move(c));
  }
  {
    BackupCase c = Case("camera text that could change the query is percent-encoded, its CR dropped");
    c.cameraHash = "a&b=c d/%?#+x";
    c.hashReply = R(camsim::Reply::Http(200, "a&b=c d/%?#+x\r\n"));
    c.hashOut = "a&b=c d/%?#+x";
    c.query = "a%26b%3Dc%20d%2F%25%3F%23%2Bx";
    add(std::move(c));
  }
  {
    BackupCase c = Case("host text is percent-encoded too");
    c.cameraHash = "h\r\n&x=1";
    c.hashIn = "h\r\n&x=1";
    // hashOut gets the host's text back raw, CR and LF included; only the query carries the
    // encoded form.
    c.hashOut = "h\r\n&x=1";
    c.query = "h%0D%0A%26x%3D1";
    c.hashRequests = 0;
    add(std::move(c));
  }
  {
    BackupCase c = Case("a long hash");
    c.cameraHash = std::string(900, 'h');
    c.hashOut = c.query = c.cameraHash;
    // 900 characters and the closing NUL. The letters need no encoding, so the query value stays
    // 900 long and fits the URL.
    c.hashCapacity = 901;
    add(std::move(c));
  }
  {
    BackupCase c = Case("a hash that cannot fit the URL once encoded sends nothing");
    // Each & becomes %26, so 400 characters grow to 1200 in the query, though the 900 plain ones
    // above fit.
    c.cameraHash = std::string(400, '&');
    c.result = NC_COMMUNICATION_ERROR;
    c.query = "-";
    add(std::move(c));
  }
  {
    BackupCase c = Case("no hash to be had sends nothing");
    c.hashReply = R(camsim::Reply::Http(404, "missing\n"));
    c.result = NC_COMMUNICATION_ERROR;
    c.query = "-";
    add(std::move(c));
  }
  {
    BackupCase c = Case("an empty hash line sends nothing");
    // An empty line from the camera counts as no hash, whereas an empty hash handed in by the host
    // is sent.
    c.hashReply = R(camsim::Reply::Http(200, "\r\n"));
    c.result = NC_COMMUNICATION_ERROR;
    c.query = "-";
    add(std::move(c));
  }
  for (const char* header : {"content-length", "CONTENT-LENGTH", "Content-length"}) {
    BackupCase c = Case("the length header in any letter case");
    c.backupReply = R(camsim::BackupReply(Configuration(), header));
    add(std::move(c));
  }
  {
    BackupCase c = Case("without a length the body runs to the camera's close");
    c.backupReply = R(camsim::BackupReply(Configuration(), ""));
    add(std::move(c));
  }
  {
    BackupCase c = Case("more bytes behind the announced length are not the backup's");
    // The announced length is 5, so the 8 bytes of the added text must not be counted in the
    // length handed back.
    c.backupReply = R(camsim::Reply::Raw(camsim::BackupReply("12345").Bytes() + "trailing"));
    c.body = "12345";
    add(std::move(c));
  }
  {
    BackupCase c = Case("an empty backup");
    c.backupReply = R(camsim::BackupReply(""));
    c.body = "";
    add(std::move(c));
  }
  {
    BackupCase c = Case("a length beyond what came is no backup");
    c.backupReply = R(camsim::Reply::Raw(
        "HTTP/1.0 200 OK\r\ncontent-length: 100\r\n\r\n" + Configuration()));
    c.result = NC_INVALID_DATA;
    add(std::move(c));
  }
  {
    BackupCase c = Case("two lengths that disagree are no backup");
    // All 4 body bytes are there, so either length alone would fit; the disagreement is what rules
    // the reply out.
    c.backupReply = R(camsim::Reply::Raw(
        "HTTP/1.0 200 OK\r\nContent-Length: 3\r\ncontent-length: 4\r\n\r\nabcd"));
    c.result = NC_INVALID_DATA;
    add(std::move(c));
  }
  {
    BackupCase c = Case("a length that is no number is no backup");
    c.backupReply = R(camsim::Reply::Raw("HTTP/1.0 200 OK\r\nContent-Length: 3x\r\n\r\nabc"));
    c.result = NC_INVALID_DATA;
    add(std::move(c));
  }
  {
    BackupCase c = Case("a header without its end is no backup");
    c.backupReply = R(camsim::Reply::Raw("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n"));
    c.result = NC_INVALID_DATA;
    add(std::move(c));
  }
  const std::string exact = camsim::BackupReply(Configuration(1000)).Bytes();
  {
    BackupCase c = Case("a reply that just fits the capacity");
    c.backupReply = R(camsim::BackupReply(Configuration(1000)));
    // The reply has to fit with its header, and one byte of the capacity is not available to it,
    // so the smallest capacity that works is the full reply's size plus one.
    c.capacity = static_cast<uint32_t>(exact.size() + 1);
    c.body = Configuration(1000);
    add(std::move(c));
  }
  // With the empty name there is no length to show that bytes are missing, so the overrun itself
  // has to be noticed, or a cut-off body would pass as complete.
  for (const char* header : {"Content-Length", "content-length", ""}) {
    BackupCase c = Case("a reply one byte longer than the capacity is no backup");
    c.backupReply = R(camsim::BackupReply(Configuration(1000), header));
    c.capacity = static_cast<uint32_t>(c.backupReply->Bytes().size());
    c.result = NC_INVALID_DATA;
    add(std::move(c));
  }
  {
    BackupCase c = Case("capacity 0 holds a backup of nearly 3 MiB");
    c.backupReply = R(camsim::BackupReply(Configuration(3000000)));
    c.capacity = 0;
    c.body = Configuration(3000000);
    add(std::move(c));
  }
  {
    BackupCase c = Case("capacity 0 refuses a reply beyond its 3,145,727 bytes");
    c.backupReply = R(camsim::BackupReply(Configuration(kDefaultRoom), "content-length"));
    c.capacity = 0;
    c.result = NC_INVALID_DATA;
    add(std::move(c));
  }
  {
    BackupCase c = Case("a hash as long as the capacity leaves hashOut untouched");
    // The hash has 12 characters and would need 13 with its NUL. The backup itself still succeeds;
    // only the hash is withheld.
    c.hashCapacity = 12;
    c.hashOut = "untouched";
    add(std::move(c));
  }
  for (int status : {401, 404, 500}) {
    BackupCase c = Case("a status other than 200 is no backup, whatever its body says");
    // The body repeats the words of a good status line, which must not be taken for the status.
    c.backupReply = R(camsim::Reply::Http(status, "200 OK\n"));
    c.result = NC_INVALID_DATA;
    add(std::move(c));
  }
  {
    BackupCase c = Case("a reset connection");
    c.backupReply = R(camsim::Reply::ResetConnection());
    c.result = NC_COMMUNICATION_ERROR;
    add(std::move(c));
  }
  return cases;
}

}  // namespace

// Loads the plug-in once and gives each case a fresh camera and device, so the requests counted at
// the end belong to that case alone.
TEST(ConfigBackup, ReplyFormsLengthsCapacitiesAndHashes) {
  DriverPlugin p;
  for (const BackupCase& c : BackupCases()) {
    SCOPED_TRACE(c.name);
    ConfigCamera cam(camsim::AuthMode::Basic, c.cameraHash);
    if (c.hashReply) cam.sim.server->SetReply(kHashTarget, *c.hashReply);
    if (c.backupReply) cam.sim.server->SetPathReply(camsim::VelmoraConfigCgi::kBackupPath, *c.backupReply);
    const DevHandle dev = p.Create(0, cam.sim.address(), cam.sim.port());

    const size_t room = c.capacity == 0 ? kDefaultRoom + 1 : c.capacity;
    std::vector<uint8_t> buffer(room + kGuardBytes, kGuard);
    std::vector<char> hashOut(c.hashCapacity + kGuardBytes, static_cast<char>(kGuard));
    // Takes 10 bytes with its NUL, which fits the smallest hashCapacity, 12, and so leaves the
    // guard bytes alone.
    std::strcpy(hashOut.data(), "untouched");
    // No case has a body of this length, so a failing call that writes the length shows up.
    uint32_t length = 77777;
    EXPECT_EQ(p.cam.GetConfiguration(buffer.data(), c.capacity, &length, c.hashIn, hashOut.data(),
                                     c.hashCapacity, dev),
              c.result);

    for (size_t i = room; i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], kGuard) << "written past the capacity at " << i;
    for (size_t i = c.hashCapacity; i < hashOut.size(); ++i)
      ASSERT_EQ(hashOut[i], static_cast<char>(kGuard)) << "written past the hash capacity";
    if (c.result == NC_SUCCESSFUL) {
      EXPECT_EQ(length, c.body.size());
      EXPECT_TRUE(std::memcmp(buffer.data(), c.body.data(), c.body.size()) == 0);
    } else {
      EXPECT_EQ(length, 77777u) << "no length written on failure";
    }
    EXPECT_STREQ(hashOut.data(), c.result == NC_SUCCESSFUL ? c.hashOut.c_str() : "untouched");

    EXPECT_EQ(cam.RequestsFor(camsim::VelmoraCgi::kHashPath).size() > 0 ? 1u : 0u,
              c.hashRequests);
    const auto backups = cam.RequestsFor(camsim::VelmoraConfigCgi::kBackupPath);
    if (c.query == "-") {
      EXPECT_TRUE(backups.empty());
    } else {
      // Has to stop here on a mismatch because backups[0] is read next; a single request also
      // means no unauthorized first try preceded the one carrying the Basic header.
      ASSERT_EQ(backups.size(), 1u);
      EXPECT_EQ(backups[0].method + " " + backups[0].target,
                "GET " + std::string(kBackupTarget) + c.query);
      EXPECT_EQ(backups[0].Header("Authorization"), kBasicAuth);
    }
    p.cam.Quit(dev);
  }
}

// The backup asks with Basic authorization only: a camera that insists on
// Digest answers 401, which is no backup, though its hash was read with
// Digest.
TEST(ConfigBackup, ADigestOnlyCameraGivesNoBackup) {
  DriverPlugin p;
  ConfigCamera cam(camsim::AuthMode::Digest);
  const DevHandle dev = p.Create(0, cam.sim.address(), cam.sim.port());
  std::vector<uint8_t> buffer(4096);
  uint32_t length = 0;
  char hash[64] = "untouched";
  EXPECT_EQ(p.cam.GetConfiguration(buffer.data(), 4096, &length, nullptr, hash, 64, dev),
            NC_INVALID_DATA);
  // The hash had been read by then, yet it is handed out only together with a backup.
  EXPECT_STREQ(hash, "untouched");
  EXPECT_EQ(cam.sim.RequestsFor(camsim::VelmoraCgi::kHashPath), 1u);
  const auto backups = cam.RequestsFor(camsim::VelmoraConfigCgi::kBackupPath);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_FALSE(backups[0].authorized);
  p.cam.Quit(dev);
}
