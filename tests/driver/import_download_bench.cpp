// One recording import over loopback from the simulated camera, side by side
// with curl fetching the same download URL: the import's rate against
// curl's, the allocations the import worker makes per chunk once it has
// seen the largest chunk, and the peak memory of the import above the idle
// plug-in.  Then imports at bandwidths far below the camera's speed: the
// rate delivered to the host against the bandwidth.  A benchmark, never a
// test: the figures are printed as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "NCCommon.h"
#include "camsim/recording_files.h"
#include "camsim/velmora_recordings.h"
#include "driver_host.h"
#include "import_camera.h"
#include "platform/filetime.h"

namespace {

// Allocations made by the calling thread.
thread_local uint64_t t_allocations = 0;

}  // namespace

__attribute__((visibility("default"))) void* operator new(std::size_t size) {
  ++t_allocations;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((visibility("default"))) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((visibility("default"))) void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

constexpr uint32_t kChunkBytes = 65536;
constexpr uint32_t kChunks = 4096;  // 256 MiB of chunk data
constexpr uint32_t kWarmupChunks = 16;
const char* const kName = "/mnt/sd/bench.avi";

// The recording as a stream: the AVI header of a file of kChunks video
// chunks, then the same chunk again and again, never held whole.
struct BenchRecording {
  BenchRecording() {
    header = camsim::RecordingAvi({}, camsim::RecordingForm{"H264", 25});
    chunk = "00dc";
    for (int i = 0; i < 4; ++i) chunk += static_cast<char>((kChunkBytes >> (8 * i)) & 0xFF);
    chunk += camsim::H264Unit(0x41, kChunkBytes, 'x');
    const uint64_t movi = 4 + uint64_t{kChunks} * chunk.size();
    PutU32(header.size() - 8, static_cast<uint32_t>(movi));
    PutU32(4, static_cast<uint32_t>(header.size() - 8 + movi - 4));
    total = header.size() + uint64_t{kChunks} * chunk.size();
  }
  void PutU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  bool Produce(uint64_t offset, size_t max, std::string* out) const {
    while (out->size() < max && offset < total) {
      size_t n;
      if (offset < header.size()) {
        n = std::min<uint64_t>(max - out->size(), header.size() - offset);
        out->append(header, offset, n);
      } else {
        const uint64_t in = (offset - header.size()) % chunk.size();
        n = std::min<uint64_t>(max - out->size(), chunk.size() - in);
        out->append(chunk, in, n);
      }
      offset += n;
    }
    return offset < total;
  }
  std::string header, chunk;
  uint64_t total = 0;
};

// What the host's import callbacks saw.
struct Seen {
  std::atomic<uint64_t> bytes{0};
  std::atomic<uint32_t> frames{0};
  uint64_t allocationsAtWarmup = 0;
  uint64_t allocationsAtLast = 0;
  uint32_t framesAtWarmup = 0;
  std::mutex mu;
  std::condition_variable ended;
  bool done = false;
  std::chrono::steady_clock::time_point startReport, endReport;
};

int32_t NC_STDCALL OnVideo(void*, const uint8_t*, int32_t length, int32_t, uint32_t, uint32_t,
                           FrameInfo*, NC_Word, int32_t, void* param) {
  Seen& s = *static_cast<Seen*>(param);
  s.bytes += static_cast<uint64_t>(length);
  const uint32_t n = ++s.frames;
  if (n == kWarmupChunks) {
    s.allocationsAtWarmup = t_allocations;
    s.framesAtWarmup = n;
  }
  s.allocationsAtLast = t_allocations;
  return 0;
}

int32_t NC_STDCALL OnAudio(void*, const uint8_t*, int32_t length, uint32_t, uint32_t, int32_t,
                           AudioInfo*, int32_t, void* param) {
  static_cast<Seen*>(param)->bytes += static_cast<uint64_t>(length);
  return 0;
}

int32_t NC_STDCALL OnStatus(void*, int32_t, int32_t code, const char*, void* param) {
  Seen& s = *static_cast<Seen*>(param);
  std::lock_guard<std::mutex> lock(s.mu);
  if (code == 11) {
    s.startReport = std::chrono::steady_clock::now();
    return 0;
  }
  s.endReport = std::chrono::steady_clock::now();
  s.done = true;
  s.ended.notify_all();
  return 0;
}

long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return -1;
}

// curl's rate in bytes per second for the URL, or 0.
double CurlRate(const std::string& url) {
  const std::string cmd =
      "curl -s -o /dev/null -u admin:secret -w '%{speed_download}' '" + url + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return 0;
  char out[64] = {};
  const size_t n = std::fread(out, 1, sizeof out - 1, p);
  pclose(p);
  out[n] = 0;
  return std::atof(out);
}

// A simulated camera on port 80 of its loopback address (the import's URLs
// carry no port) asking for Basic authorization.
std::unique_ptr<camsim::Camera> StartCamera() {
  camsim::CameraConfig config;
  config.ports = {80};
  config.auth.mode = camsim::AuthMode::Basic;
  config.auth.user = drivertest::kUser;
  config.auth.password = drivertest::kPassword;
  return camsim::Camera::Start(config);
}

void BM_ImportBesideCurl(benchmark::State& state) {
  auto sim = StartCamera();
  auto recordings = camsim::VelmoraRecordings::Install(*sim);
  auto recording = std::make_shared<BenchRecording>();
  const int64_t t0 = drivertest::RecentSecond(3600);
  // The window reaches past the last frame: the whole file is imported.
  const int64_t seconds = kChunks / 25 + 2;
  recordings->SetRecordings({{kName, camsim::VelmoraRecordings::ListDateTime(t0),
                              camsim::VelmoraRecordings::ListDateTime(t0 + seconds)}});
  camsim::RecordingDownload d;
  d.produce = [recording](uint64_t offset, size_t max, std::string* out) {
    return recording->Produce(offset, max, out);
  };
  d.pieceBytes = 256 * 1024;
  recordings->SetDownload(kName, d);
  const std::string url = "http://" + sim->address() +
                          "/cgi-bin/admin/storagemanagement.cgi?action=download&filename=" + kName;

  drivertest::DriverPlugin p;
  testhost::DevHandle dev = p.Create(0, sim->address(), 80);
  Seen seen;
  int dummy = 0;
  p.cam.SetVideoClbk(nullptr, &seen, &dummy, dev);
  p.cam.SetImportClbk(&OnVideo, nullptr, nullptr, &OnStatus, &seen, &dummy, dev);

  // The machine is shared: the best of a few rounds of each, taken in turns.
  constexpr int kRounds = 3;
  double importRate = 0, curlRate = 0;
  long peakAboveIdle = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      curlRate = std::max(curlRate, CurlRate(url));
      {
        std::lock_guard<std::mutex> lock(seen.mu);
        seen.done = false;
      }
      seen.frames = 0;
      // The peak from here on is the import's.
      { std::ofstream("/proc/self/clear_refs") << "5"; }
      const long idle = StatusKiB("VmRSS:");
      const auto start = std::chrono::steady_clock::now();
      const int64_t from = nc::platform::UnixSecondsToFileTime(t0 + 3);
      const int64_t to = nc::platform::UnixSecondsToFileTime(t0 + seconds);
      p.cam.StartImport(1, 0, nc::platform::FileTimeLow(from), nc::platform::FileTimeHigh(from),
                        nc::platform::FileTimeLow(to), nc::platform::FileTimeHigh(to), 0x7FFFFFFF,
                        0, dev);
      {
        std::unique_lock<std::mutex> lock(seen.mu);
        seen.ended.wait_for(lock, std::chrono::seconds(120), [&] { return seen.done; });
      }
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      importRate = std::max(importRate, static_cast<double>(recording->total) / elapsed);
      peakAboveIdle = std::max(peakAboveIdle, StatusKiB("VmHWM:") - idle);
      // The worker clears its running flag just after the end report.
      while (p.cam.SetImportBandwidth(1, 0x7FFFFFFF, dev) == 0) std::this_thread::yield();
    }
  }
  const uint32_t after = seen.frames.load() - seen.framesAtWarmup;
  state.counters["import_MiB_per_s"] = importRate / (1 << 20);
  state.counters["curl_MiB_per_s"] = curlRate / (1 << 20);
  state.counters["import_to_curl"] = curlRate > 0 ? importRate / curlRate : 0;
  state.counters["frames"] = seen.frames.load();
  state.counters["allocs_per_chunk_after_warmup"] =
      after > 0 ? static_cast<double>(seen.allocationsAtLast - seen.allocationsAtWarmup) / after
                : -1;
  state.counters["peak_KiB_above_idle"] = static_cast<double>(peakAboveIdle);
  p.cam.Quit(dev);
  sim->Stop();
}

// A recording as the camera writes it: 20 s of 25 frames a second, a key
// frame of 30,000 bytes each second and 2,000 bytes for the others, and
// u-law audio of 8,000 bytes a second in blocks of 1,600 (about 1.7 MB).
std::string TwentySecondRecording() {
  camsim::RecordingForm form;
  form.videoRate = 25;
  form.width = 1280;
  form.height = 720;
  form.audio = true;
  std::vector<camsim::AviChunk> chunks;
  for (int second = 0; second < 20; ++second) {
    for (int frame = 0; frame < 25; ++frame) {
      chunks.push_back({"00dc", frame == 0 ? camsim::H264Unit(0x65, 30000, 'k')
                                           : camsim::H264Unit(0x41, 2000, 'p')});
      if (frame % 5 == 4) chunks.push_back({"01wb", std::string(1600, 'a')});
    }
  }
  return camsim::RecordingAvi(chunks, form);
}

// The import of the recording at state.range(0) units of 1024 bit/s from a
// camera that sends as fast as loopback allows: the rate of the bytes handed
// to the host, from the start report to the end report, over the bandwidth.
void BM_ImportAtBandwidth(benchmark::State& state) {
  const int32_t bandwidth = static_cast<int32_t>(state.range(0));
  auto sim = StartCamera();
  auto recordings = camsim::VelmoraRecordings::Install(*sim);
  const int64_t t0 = drivertest::RecentSecond(3600);
  // Without a camera clock the window is the host's, to the unit: every
  // run imports the whole recording.
  recordings->SetDateReply(camsim::Reply::Http(404, "no clock"));
  recordings->SetRecordings({{kName, camsim::VelmoraRecordings::ListDateTime(t0),
                              camsim::VelmoraRecordings::ListDateTime(t0 + 20)}});
  camsim::RecordingDownload d;
  d.body = TwentySecondRecording();
  recordings->SetDownload(kName, d);

  drivertest::DriverPlugin p;
  testhost::DevHandle dev = p.Create(0, sim->address(), 80);
  Seen seen;
  int dummy = 0;
  p.cam.SetVideoClbk(nullptr, &seen, &dummy, dev);
  p.cam.SetAudioClbk(nullptr, &seen, &dummy, dev);
  p.cam.SetImportClbk(&OnVideo, &OnAudio, nullptr, &OnStatus, &seen, &dummy, dev);
  double ratio = 0, seconds = 0;
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> lock(seen.mu);
      seen.done = false;
    }
    seen.bytes = 0;
    seen.frames = 0;
    const int64_t from = nc::platform::UnixSecondsToFileTime(t0 + 3);
    const int64_t to = nc::platform::UnixSecondsToFileTime(t0 + 20);
    p.cam.StartImport(1, 0, nc::platform::FileTimeLow(from), nc::platform::FileTimeHigh(from),
                      nc::platform::FileTimeLow(to), nc::platform::FileTimeHigh(to), bandwidth, 0,
                      dev);
    std::unique_lock<std::mutex> lock(seen.mu);
    seen.ended.wait_for(lock, std::chrono::seconds(120), [&] { return seen.done; });
    seconds = std::chrono::duration<double>(seen.endReport - seen.startReport).count();
    const double rate = seconds > 0 ? static_cast<double>(seen.bytes.load()) / seconds : 0;
    ratio = rate / (bandwidth * 128.0);
  }
  state.counters["bandwidth_units"] = bandwidth;
  state.counters["delivered_bytes"] = static_cast<double>(seen.bytes.load());
  state.counters["frames"] = seen.frames.load();
  state.counters["seconds"] = seconds;
  state.counters["delivered_to_bandwidth"] = ratio;
  p.cam.Quit(dev);
  sim->Stop();
}

}  // namespace

BENCHMARK(BM_ImportBesideCurl)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// 2, 4 and 8 Mbit/s: the camera on loopback sends hundreds of times faster.
BENCHMARK(BM_ImportAtBandwidth)
    ->Arg(2048)
    ->Arg(4096)
    ->Arg(8192)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
