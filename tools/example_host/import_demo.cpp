/*
 * Puts two generated AVI recordings on a simulated camera and has the plug-in import a time window
 * that reaches into both. Recorder reactions print statuses, frames and audio blocks as they
 * arrive, while the main function waits for the end report and then polls until the import is
 * gone. Only then does it add up the received bytes and work out the rate. Times are Unix seconds
 * on the camera's side and FILETIME values, split into two 32-bit words, on the plug-in's side.
 */
#include "import_demo.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "NCCommon.h"
#include "camsim/recording_files.h"
#include "camsim/sim_camera.h"
#include "camsim/velmora_recordings.h"
#include "host_recorder.h"
#include "platform/filetime.h"

namespace example {

namespace {

using testhost::HostEvent;
using testhost::HostKind;

typedef void* (*CreateDeviceFn)(int32_t, const char*, const char*, int32_t, const char*);

// Sets both the number of frame and audio pairs in a file and the length of its entry in the list,
// so the two agree.
constexpr int kSecondsPerRecording = 5;
constexpr int32_t kImportId = 1;
// Units of 1024 bits per second: 8 Mibit/s.
constexpr int32_t kBandwidth = 8192;

// "HH:MM:SS.mmm" UTC of a FILETIME.
std::string ClockText(uint32_t low, uint32_t high) {
  const int64_t t = nc::platform::FileTimeFromWords(low, high);
  // FILETIME counts from 1601, so the distance to 1970 is taken off once the value is in whole
  // seconds.
  const int64_t unixSeconds =
      t / nc::platform::kFileTimeUnitsPerSecond - nc::platform::kFileTimeEpochOffsetSeconds;
  const std::time_t s = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&s, &tm);
  char text[32];
  // A unit is 100 ns, so 10,000 of them make a millisecond: a fraction of 2,500,000 units prints
  // as .250. The epoch offset is a whole number of seconds and does not affect this part.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(t / 10000 % 1000));
  return text;
}

// One recording: a key frame then delta frames, one a second, each followed
// by a second of mu-law audio.
std::string Recording(char fill) {
  std::vector<camsim::AviChunk> chunks;
  for (int i = 0; i < kSecondsPerRecording; ++i) {
    // The low five bits of the first byte give the H.264 unit type: 0x65 is 5, a key frame, and
    // 0x41 is 1, a delta frame. Size and fill change with i, from 4000 and 'a' to 4400 and 'e' for
    // the first recording, which makes the frames distinguishable.
    chunks.push_back({"00dc", camsim::H264Unit(i == 0 ? 0x65 : 0x41, 4000 + 100 * i,
                                               static_cast<char>(fill + i))});
    // Mu-law takes one byte per sample, so 8000 bytes last one second at 8 kHz. 0x7F decodes to
    // zero, which is silence.
    chunks.push_back({"01wb", std::string(8000, static_cast<char>(0x7F))});
  }
  camsim::RecordingForm form;
  form.audio = true;
  return camsim::RecordingAvi(chunks, form);
}

// The time words sit at 2 and 3 in a video report but at 1 and 2 in an audio report; word 0 is the
// size in both.
void PrintReports(testhost::HostRecorder& rec) {
  rec.SetReaction(HostKind::ImportStatus, [](const HostEvent& e) {
    std::printf("  host: import %u status %d \"%s\"\n", static_cast<unsigned>(e.words[0]),
                static_cast<int>(e.words[1]), e.text.c_str());
  });
  rec.SetReaction(HostKind::ImportVideo, [](const HostEvent& e) {
    std::printf(
        "  host: imported frame at %s: %u bytes, %s, %s\n",
        ClockText(static_cast<uint32_t>(e.words[2]), static_cast<uint32_t>(e.words[3])).c_str(),
        static_cast<unsigned>(e.words[0]), e.frame.codec == VC_H264 ? "H.264" : "JPEG",
        e.frame.keyFrame == 1 ? "key frame" : "delta frame");
  });
  rec.SetReaction(HostKind::ImportAudio, [](const HostEvent& e) {
    std::printf(
        "  host: imported audio at %s: %u bytes, codec 0x%x, %d Hz\n",
        ClockText(static_cast<uint32_t>(e.words[1]), static_cast<uint32_t>(e.words[2])).c_str(),
        static_cast<unsigned>(e.words[0]), static_cast<unsigned>(e.audio.codec), e.audio.rate);
  });
}

}  // namespace

void DemoImport(const testhost::PluginLibrary& plugin, const testhost::CamExports& cam) {
  camsim::CameraConfig config;
  config.ports = {80};
  config.auth.mode = camsim::AuthMode::Digest;
  config.auth.user = "admin";
  config.auth.password = "secret";
  std::unique_ptr<camsim::Camera> sim;
  try {
    sim = camsim::Camera::Start(config);
  } catch (const std::runtime_error& e) {
    // Port 80 may be taken or need rights the process lacks. Returning here skips this part
    // without ending the rest of the demo.
    std::printf("import: no simulated camera on port 80 (%s), skipped\n", e.what());
    return;
  }
  // The download asks with Basic authorization only.
  sim->SetPublic(camsim::VelmoraRecordings::kStoragePath);
  auto recordings = camsim::VelmoraRecordings::Install(*sim);
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const int64_t first = now - 600;
  // The second recording starts where the first ends: they cover first to first + 5 and first + 5
  // to first + 10.
  const int64_t second = first + kSecondsPerRecording;
  const auto at = [](int64_t t) { return camsim::VelmoraRecordings::ListDateTime(t); };
  const std::vector<camsim::StoredRecording> stored = {
      {"/mnt/sd/rec_1.avi", at(first), at(second)},
      {"/mnt/sd/rec_2.avi", at(second), at(second + kSecondsPerRecording)}};
  recordings->SetRecordings(stored);
  camsim::RecordingDownload d;
  d.body = Recording('a');
  // SetDownload takes its argument by value, so d can be refilled for the second file. Using the
  // names from the list keeps each entry and its download matched.
  recordings->SetDownload(stored[0].name, d);
  d.body = Recording('A');
  recordings->SetDownload(stored[1].name, d);

  auto create = plugin.Bind<CreateDeviceFn>("createDevice_0");
  testhost::DevHandle dev = create(3, "admin", "secret", 80, sim->address().c_str());
  testhost::HostRecorder rec;
  rec.RegisterAll(cam, dev);
  rec.RegisterImport(cam, dev);
  PrintReports(rec);
  std::printf("import: camera at %s keeps %s and %s\n", sim->address().c_str(),
              stored[0].name.c_str(), stored[1].name.c_str());

  // The window: from the first recording's second second to the end of the
  // second recording (the worker begins 3 s earlier).
  const int64_t start = nc::platform::UnixSecondsToFileTime(first + 4);
  const int64_t end = nc::platform::UnixSecondsToFileTime(second + kSecondsPerRecording);
  const auto t0 = std::chrono::steady_clock::now();
  const int32_t r = cam.StartImport(
      kImportId, 0, nc::platform::FileTimeLow(start), nc::platform::FileTimeHigh(start),
      nc::platform::FileTimeLow(end), nc::platform::FileTimeHigh(end), kBandwidth, 0, dev);
  std::printf("StartImport(window %s to %s, %d kbit/s) -> %d\n", at(first + 4).c_str(),
              at(second + kSecondsPerRecording).c_str(), kBandwidth, r);
  // The end report comes last (and is printed before the summary below);
  // the worker has ended once the bandwidth export no longer knows the import.
  const bool ended =
      rec.WaitReacted(HostKind::ImportStatus, 2, std::chrono::milliseconds(20000));
  // A result of 0 means the import is still known. Passing the same bandwidth again leaves the
  // limit as it was, and 2000 rounds of 10 ms bound the wait to about 20 s.
  for (int i = 0; i < 2000 && cam.SetImportBandwidth(kImportId, kBandwidth, dev) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  size_t bytes = 0;
  for (const HostEvent& e : rec.Events()) {
    if (e.kind == HostKind::ImportVideo || e.kind == HostKind::ImportAudio) bytes += e.data.size();
  }
  // Dividing the bits by 1024 gives the unit of kBandwidth, so the two figures compare directly:
  // 1,048,576 bytes in one second would print as 8192. The time includes the wait for the worker
  // to end.
  std::printf("import %s: %zu frames and %zu audio blocks, %zu bytes in %.2f s (%.0f kbit/s)\n",
              ended ? "ended" : "did not end", rec.Count(HostKind::ImportVideo),
              rec.Count(HostKind::ImportAudio), bytes, seconds,
              seconds > 0 ? static_cast<double>(bytes) * 8 / 1024 / seconds : 0.0);
  // The device goes first, while the simulator, its recordings and rec all still exist.
  cam.Quit(dev);
  sim->Stop();
  std::printf("import camera Quit\n");
}

}  // namespace example
