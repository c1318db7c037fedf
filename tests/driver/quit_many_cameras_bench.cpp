// Quit of cameras that are busy the way a healthy camera keeps them: 500
// devices of the loaded plug-in in one process, each connected to a
// simulated camera with its event stream open (and silent, so each poll
// thread sits in its wait for the stream's next bytes).  Measured: the Quit
// of single cameras while the others run, and the Quit of all the rest,
// one after the other, from one thread.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "NCCommon.h"
#include "driver_host.h"
#include "fake_protocol_module.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCameras = 500;
constexpr int kSimulators = 10;  // cameras share simulators, 50 each
constexpr int kConnectThreads = 50;
constexpr int kSingleQuits = 20;
constexpr int kWaitMs = 60000;

// Every camera keeps its event stream and its connection monitor open, and
// the simulators serve each connection on a thread: far beyond the default
// descriptor limit.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

camsim::CameraConfig SimulatorConfig() {
  camsim::CameraConfig config;
  config.maxConnections = 4 * kCameras / kSimulators;
  config.idleTimeoutMs = 10 * kWaitMs;
  return config;
}

// 500 connected cameras whose event streams are all open.
struct ManyCameras {
  ManyCameras() {
    RaiseDescriptorLimit();
    modules.Install(p.cam.SetProtInt);
    for (int s = 0; s < kSimulators; ++s)
      sims.push_back(std::make_unique<drivertest::StreamingSimCamera>(SimulatorConfig()));
    devs.resize(kCameras, nullptr);
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> connectors;
    for (int t = 0; t < kConnectThreads; ++t) {
      connectors.emplace_back([&, t] {
        // Each connect takes the identity read's pause of one second, and a
        // camera's polls keep the phase its connect ended at: staggered
        // starts spread the cameras' waits over the whole second, as the
        // cameras of a running host are.
        std::this_thread::sleep_for(std::chrono::milliseconds(t * 1000 / kConnectThreads));
        for (int i = next++; i < kCameras; i = next++) {
          const drivertest::StreamingSimCamera& sim = *sims[static_cast<size_t>(i % kSimulators)];
          testhost::DevHandle dev = p.Create(0, sim.server->address(), sim.server->port());
          p.cam.SetMotionEnabled(1, dev);
          p.cam.SetCodec(6, 0, dev);
          p.cam.SetProtocol("RTSP", 0, dev);
          p.cam.SetResolution("1920x1080", 0, dev);
          if (p.cam.UpdateData(dev) != NC_SUCCESSFUL || p.cam.Connect(dev, 0) != NC_SUCCESSFUL)
            ++failed;
          devs[static_cast<size_t>(i)] = dev;
        }
      });
    }
    for (std::thread& t : connectors) t.join();
    connectFailures = failed.load();
    // Every poll thread has opened its stream and is waiting on it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (StreamsOpened() < static_cast<size_t>(kCameras) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  ~ManyCameras() {
    for (testhost::DevHandle& dev : devs) QuitOne(dev);
  }
  size_t StreamsOpened() const {
    size_t n = 0;
    for (const auto& s : sims) n += s->events->streamsOpened();
    return n;
  }
  void QuitOne(testhost::DevHandle& dev) {
    if (dev != nullptr) p.cam.Quit(dev);
    dev = nullptr;
  }

  drivertest::DriverPlugin p;
  testhost::FakeModuleHost modules;
  std::vector<std::unique_ptr<drivertest::StreamingSimCamera>> sims;
  std::vector<testhost::DevHandle> devs;
  int connectFailures = 0;
};

void ReportRig(benchmark::State& state, const ManyCameras& rig) {
  state.counters["cameras"] = kCameras;
  state.counters["connect_failures"] = rig.connectFailures;
  state.counters["streams_opened"] = static_cast<double>(rig.StreamsOpened());
}

// Single Quits, one camera at a time, while the other cameras keep running;
// each iteration's time is that one Quit.
void BM_QuitOneOf500(benchmark::State& state) {
  ManyCameras rig;
  size_t i = 0;
  double worstMs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    rig.QuitOne(rig.devs[i]);
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    worstMs = std::max(worstMs, took.count() * 1000);
    i += kCameras / kSingleQuits;
  }
  ReportRig(state, rig);
  state.counters["worst_ms"] = worstMs;
}

// All 500 Quits, one after the other, from one thread.
void BM_QuitAll500FromOneThread(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto rig = std::make_unique<ManyCameras>();
    state.ResumeTiming();
    const auto start = Clock::now();
    for (testhost::DevHandle& dev : rig->devs) rig->QuitOne(dev);
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    state.PauseTiming();
    ReportRig(state, *rig);
    rig.reset();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_QuitOneOf500)
    ->Iterations(kSingleQuits)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuitAll500FromOneThread)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
