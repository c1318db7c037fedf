/*
 * Runs two firmware upgrades through the plug-in against a simulated camera, one it accepts and
 * one it refuses. Upgrade hands the image over chunk by chunk; between chunks it waits for
 * OnFwUpload, which appends the plug-in's statuses to a Statuses object under its mutex. The
 * statuses therefore pace the transfer and are also its result. After the first upgrade the host's
 * view is checked against the camera's own record of the upload, by hash and by head and tail;
 * after the second the camera's restart count is printed.
 */
#include "firmware_demo.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "camsim/sim_codec.h"
#include "camsim/velmora_firmware_cgi.h"

namespace example {

namespace {

constexpr size_t kImageBytes = 4 << 20;
// The 4 MiB image makes exactly 64 chunks of this size, so an upgrade that runs through brings 63
// requests and one final status.
constexpr size_t kChunkBytes = 64 << 10;
// Bounds a single wait for a status, not the whole upgrade.
constexpr auto kWait = std::chrono::seconds(30);

// What the host's firmware callback has received, for the host thread that
// hands over the chunks.
struct Statuses {
  std::mutex mu;
  std::condition_variable changed;
  std::vector<int32_t> received;

  // Takes the total number of statuses since the upgrade began, not the number of new ones. The
  // predicate is tested before sleeping, so a status that came in before the call is not missed.
  // False means that kWait ran out first.
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mu);
    return changed.wait_for(lock, kWait, [&] { return received.size() >= n; });
  }
};

// The context is the Statuses of the running Upgrade call, which waits on it from the host's
// thread. Notifying while the mutex is held keeps that thread from waking, returning and
// destroying the condition variable while notify_all still uses it.
int32_t NC_STDCALL OnFwUpload(void* context, int32_t status, void* /*param*/) {
  auto* s = static_cast<Statuses*>(context);
  std::lock_guard<std::mutex> lock(s->mu);
  s->received.push_back(status);
  s->changed.notify_all();
  return 0;
}

// A linear congruential generator with a fixed seed, so each run sends the same bytes and the
// printed hash can be compared between runs. The 32-bit arithmetic wraps by design. The top byte
// is taken because the low bits of such a generator repeat after short periods.
std::string MakeImage(size_t size) {
  std::string out(size, '\0');
  uint32_t x = 20260101u;
  for (char& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// One upgrade: the first chunk, then each next one once the plug-in asks for
// it; the statuses the host received.
std::vector<int32_t> Upgrade(const testhost::CamExports& cam, testhost::DevHandle dev,
                             const std::string& image) {
  Statuses statuses;
  cam.SetFwUploadClbk(&OnFwUpload, nullptr, &statuses, dev);
  // Rounds up, so one byte more than 4 MiB would give 65 chunks, the last holding a single byte.
  // An empty image gives none: nothing is sent and the result is empty.
  const size_t chunks = (image.size() + kChunkBytes - 1) / kChunkBytes;
  for (size_t i = 0; i < chunks; ++i) {
    if (i > 0) {
      // The next chunk only on a request for it; anything else is final.
      if (!statuses.WaitFor(i)) break;
      std::lock_guard<std::mutex> lock(statuses.mu);
      // Chunk i may go out only when exactly i statuses are in and the newest is 0. For i = 2 that
      // means two statuses with received[1] == 0; a third one already there, or a nonzero value,
      // ends the transfer.
      if (statuses.received.size() > i || statuses.received[i - 1] != 0) break;
    }
    const size_t at = i * kChunkBytes;
    const size_t n = std::min(kChunkBytes, image.size() - at);
    // The total size goes with every chunk. The two flags after it mark the position: 1, 0 for an
    // image of one chunk; otherwise 0, 0 for the first, 0, 1 for the middle ones and 1, 1 for the
    // last.
    cam.FirmwareUpgrade(reinterpret_cast<const uint8_t*>(image.data()) + at,
                        static_cast<uint32_t>(n), static_cast<uint32_t>(image.size()),
                        i + 1 == chunks ? 1 : 0, i == 0 ? 0 : 1, dev);
  }
  // The answer to the last chunk is still outstanding when the loop ends. The result of the wait
  // is not needed, since the caller gets whatever has arrived.
  statuses.WaitFor(chunks);
  // The plug-in was given the address of a local object, so the callback is withdrawn before that
  // object goes out of scope.
  cam.SetFwUploadClbk(nullptr, nullptr, nullptr, dev);
  std::lock_guard<std::mutex> lock(statuses.mu);
  return statuses.received;
}

// The last status counts as the final one and the zeros before it as requests: 0, 0, 5 prints two
// requests and final status 5. Comparing i + 1 with the size avoids the unsigned wrap of size() -
// 1 on an empty list, which prints -1.
void PrintStatuses(const char* name, const std::vector<int32_t>& statuses) {
  size_t requests = 0;
  for (size_t i = 0; i + 1 < statuses.size(); ++i) requests += statuses[i] == 0;
  std::printf("%s firmware: %zu chunk requests (status 0), final status %d\n", name, requests,
              statuses.empty() ? -1 : statuses.back());
}

}  // namespace

void DemoFirmware(const testhost::CamExports& cam, testhost::DevHandle dev, const char* name,
                  camsim::Camera& sim) {
  auto cgi = camsim::VelmoraFirmwareCgi::Install(sim);
  const std::string image = MakeImage(kImageBytes);
  std::printf("%s firmware: upgrading with a %zu-byte image in %zu-byte chunks, MD5 %s\n", name,
              image.size(), kChunkBytes, camsim::Md5HexOf(image).c_str());
  PrintStatuses(name, Upgrade(cam, dev, image));
  // The host's final status and the camera's record of the upload come from different sides, so
  // the record is read only once the camera has marked it as ended.
  if (cgi->WaitForUpload(0, [](const camsim::FirmwareUpload& u) { return u.ended; }, 30000)) {
    const camsim::FirmwareUpload up = cgi->Uploads()[0];
    std::printf("%s firmware: the camera received %llu image bytes, MD5 %s (%s), head %s, "
                "tail %s\n",
                name, static_cast<unsigned long long>(up.imageBytes), up.imageMd5.c_str(),
                up.imageMd5 == camsim::Md5HexOf(image) ? "as sent" : "NOT as sent",
                up.HeadMatches() ? "as expected" : "WRONG", up.TailMatches() ? "as expected" : "WRONG");
  }
  // Set only after the first upgrade is through, so that one keeps the normal reply. The refusal
  // is in the body text, as the HTTP status is still 200.
  cgi->SetUploadReplies({camsim::Reply::Http(200, "Invalid firmware image")});
  std::printf("%s firmware: the camera is set to refuse the next image as invalid\n", name);
  // Three full chunks, 196608 bytes, are enough to pass through a first, a middle and a last chunk
  // before the refusal.
  PrintStatuses(name, Upgrade(cam, dev, image.substr(0, 3 * kChunkBytes)));
  std::printf("%s firmware: the camera was restarted %zu time(s)\n", name, cgi->RestartCount());
}

}  // namespace example
