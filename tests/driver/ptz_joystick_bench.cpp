// A joystick's stream of pan/tilt changes through the loaded plug-in against
// a simulated camera: over the one kept connection, and with a new
// connection for each change (the idle rule's clock moved past 10 s before
// each one).  Rates are reported as changes per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "NCCommon.h"
#include "camsim/velmora_ptz_cgi.h"
#include "device_clock.h"
#include "driver_host.h"

namespace {

constexpr int kChanges = 1000;

struct JoystickRig {
  JoystickRig() {
    camsim::CameraConfig config;
    config.auth.mode = camsim::AuthMode::Basic;
    config.auth.user = drivertest::kUser;
    config.auth.password = drivertest::kPassword;
    config.maxRequestsPerConnection = 1 << 20;
    sim = camsim::Camera::Start(config);
    camsim::InstallPtzCgi(*sim);
    dev = p.Create(0, sim->address(), sim->port());
    drivertest::UseClock(dev, &clock);
  }
  ~JoystickRig() {
    p.cam.Quit(dev);
    sim->Stop();
  }
  // One change of the stick: a Move pair with speeds that differ from the
  // previous pair, so that none is suppressed.
  bool Change(int i) {
    const int32_t first = p.cam.Move(3, 1 + i % 90, dev);
    const int32_t second = p.cam.Move(4, 1 + (i / 90) % 90, dev);
    return first == NC_PTZ_WAITING_SECOND_MOVE && second == NC_SUCCESSFUL;
  }

  drivertest::DriverPlugin p;
  drivertest::OffsetClock clock;
  std::unique_ptr<camsim::Camera> sim;
  testhost::DevHandle dev = nullptr;
};

void Run(benchmark::State& state, bool newConnectionEach) {
  JoystickRig rig;
  int i = 0;
  int failures = 0;
  for (auto _ : state) {
    if (newConnectionEach) rig.clock.AdvanceSeconds(11);
    failures += rig.Change(i++) ? 0 : 1;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["connections"] = static_cast<double>(rig.sim->ConnectionCount());
  state.counters["failures"] = failures;
}

void BM_PanTiltKeptConnection(benchmark::State& state) { Run(state, false); }
void BM_PanTiltNewConnectionEach(benchmark::State& state) { Run(state, true); }

}  // namespace

BENCHMARK(BM_PanTiltKeptConnection)->Iterations(kChanges)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PanTiltNewConnectionEach)->Iterations(kChanges)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
