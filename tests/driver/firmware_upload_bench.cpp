// A 64 MiB firmware image in 64 KiB chunks through the loaded plug-in to a
// simulated camera, side by side with the curl tool posting the same body
// from a file to the same endpoint.  The host side makes each chunk when it
// is asked for it, so the process's peak resident size shows what the
// upload itself holds; it is reported as growth over the peak before the
// first upload.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <string>
#include <vector>

#include "NCCommon.h"
#include "camsim/sim_codec.h"
#include "camsim/velmora_firmware_cgi.h"
#include "driver_host.h"

namespace {

constexpr size_t kImageBytes = 64u << 20;
constexpr size_t kChunkBytes = 64u << 10;
constexpr size_t kChunks = kImageBytes / kChunkBytes;

// Chunk i of the image, the same every time it is made.
void MakeChunk(size_t i, std::vector<uint8_t>* out) {
  out->resize(kChunkBytes);
  uint32_t x = static_cast<uint32_t>(i) * 2654435761u + 7u;
  for (uint8_t& b : *out) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
}

// Peak resident size of this process, in KiB.
long PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

struct UploadRig {
  UploadRig() {
    sim = camsim::Camera::Start(drivertest::BasicAuthConfig());
    cgi = camsim::VelmoraFirmwareCgi::Install(*sim);
    dev = p.Create(0, sim->address(), sim->port());
    p.cam.SetFwUploadClbk(&OnStatus, nullptr, this, dev);
    camsim::Md5Stream md5;
    std::vector<uint8_t> chunk;
    for (size_t i = 0; i < kChunks; ++i) {
      MakeChunk(i, &chunk);
      md5.Add(chunk.data(), chunk.size());
    }
    imageMd5 = md5.Hex();
  }
  ~UploadRig() {
    p.cam.Quit(dev);
    sim->Stop();
  }

  static int32_t NC_STDCALL OnStatus(void* context, int32_t status, void*) {
    auto* rig = static_cast<UploadRig*>(context);
    std::lock_guard<std::mutex> lock(rig->mu);
    rig->statuses.push_back(status);
    rig->changed.notify_all();
    return 0;
  }
  bool WaitStatuses(size_t n) {
    std::unique_lock<std::mutex> lock(mu);
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return statuses.size() >= n; });
  }

  // One upgrade, each chunk made and handed over when the plug-in asks for
  // it; true when the camera took it and hashed the image as made.
  bool Upgrade() {
    {
      std::lock_guard<std::mutex> lock(mu);
      statuses.clear();
    }
    const size_t before = cgi->Uploads().size();
    std::vector<uint8_t> chunk;
    for (size_t i = 0; i < kChunks; ++i) {
      if (i > 0 && !WaitStatuses(i)) return false;
      MakeChunk(i, &chunk);
      p.cam.FirmwareUpgrade(chunk.data(), kChunkBytes, kImageBytes, i + 1 == kChunks ? 1 : 0,
                            i == 0 ? 0 : 1, dev);
    }
    if (!WaitStatuses(kChunks)) return false;
    return statuses.back() == 0 && CameraHashed(before);
  }

  bool CameraHashed(size_t index) const {
    return cgi->WaitForUpload(index, [](const camsim::FirmwareUpload& u) { return u.ended; },
                              60000) &&
           cgi->Uploads()[index].imageMd5 == imageMd5 && cgi->Uploads()[index].TailMatches();
  }

  drivertest::DriverPlugin p;
  std::unique_ptr<camsim::Camera> sim;
  std::shared_ptr<camsim::VelmoraFirmwareCgi> cgi;
  testhost::DevHandle dev = nullptr;
  std::string imageMd5;
  std::mutex mu;
  std::condition_variable changed;
  std::vector<int32_t> statuses;
};

UploadRig& Rig() {
  static UploadRig rig;
  return rig;
}

long g_rssBefore = -1;

void BM_PluginUpload64MiB(benchmark::State& state) {
  UploadRig& rig = Rig();
  if (g_rssBefore < 0) g_rssBefore = PeakRssKiB();
  int failures = 0;
  for (auto _ : state) failures += rig.Upgrade() ? 0 : 1;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageBytes);
  state.counters["failures"] = failures;
  state.counters["peak_rss_growth_KiB"] = static_cast<double>(PeakRssKiB() - g_rssBefore);
}

void BM_CurlToolUpload64MiB(benchmark::State& state) {
  UploadRig& rig = Rig();
  // The body the plug-in sends, from a file.
  const std::string path = "/tmp/nc_fw_bench_body_" + std::to_string(getpid());
  {
    std::ofstream out(path, std::ios::binary);
    out << camsim::VelmoraFirmwareCgi::Head();
    std::vector<uint8_t> chunk;
    for (size_t i = 0; i < kChunks; ++i) {
      MakeChunk(i, &chunk);
      out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    }
    out << camsim::VelmoraFirmwareCgi::Tail();
  }
  const std::string command =
      "curl -s -o /dev/null --max-time 120 -u " + std::string(drivertest::kUser) + ":" +
      drivertest::kPassword +
      " -H 'Accept: text/html, application/xhtml+xml, */*'"
      " -H 'Content-Type: multipart/form-data; boundary=------------------------5c7023f32c31289b'"
      " -H 'Expect:' --data-binary @" + path + " '" + rig.sim->BaseUrl() +
      camsim::VelmoraFirmwareCgi::kUploadTarget + "'";
  int failures = 0;
  for (auto _ : state) {
    const size_t before = rig.cgi->Uploads().size();
    failures += std::system(command.c_str()) == 0 && rig.CameraHashed(before) ? 0 : 1;
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageBytes);
  state.counters["failures"] = failures;
}

}  // namespace

BENCHMARK(BM_PluginUpload64MiB)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlToolUpload64MiB)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
