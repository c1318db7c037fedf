// The shared I/O service's start and stop: one camera made and given back,
// as the host does with the last camera of the process.  The release waits
// for the worker to leave its loop, so a cycle is dominated by that wait.
#include <benchmark/benchmark.h>

#include "io_service.h"

namespace {

void BM_LastUserAddedAndRemoved(benchmark::State& state) {
  CIoService svc;
  for (auto _ : state) {
    svc.AddUser();
    svc.RemoveUser();
  }
}
BENCHMARK(BM_LastUserAddedAndRemoved)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
