// Grid to boxes to data document, per call, and the heap allocations made
// after the first call with a grid of that size (there should be none).
// Exits with 1 when any benchmark allocated after its warm-up.
#include "metadata/metadata_writer.h"

#include <benchmark/benchmark.h>

#include "common/allocation_counter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
int g_failures = 0;
}  // namespace

namespace {

// Four moving scenes of cols x rows cells: blocks that wander, a diagonal of
// single cells and an almost full grid, so boxes, merges and the 128 limit
// all take turns.
std::vector<std::vector<uint8_t>> Scenes(uint32_t cols, uint32_t rows) {
  std::vector<std::vector<uint8_t>> scenes(4, std::vector<uint8_t>(cols * rows, 0));
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < cols; ++x) {
      const uint32_t i = y * cols + x;
      scenes[0][i] = (x / 3 + y / 3) % 3 == 0;
      scenes[1][i] = ((x + 1) / 3 + (y + 2) / 3) % 4 == 0;
      scenes[2][i] = (x + y) % 2 == 0;
      scenes[3][i] = (x * 7 + y * 3) % 11 != 0;
    }
  }
  return scenes;
}

void GridToDataDocument(benchmark::State& state) {
  const uint32_t cols = static_cast<uint32_t>(state.range(0));
  const uint32_t rows = static_cast<uint32_t>(state.range(1));
  const std::vector<std::vector<uint8_t>> scenes = Scenes(cols, rows);
  quillon_mtd::MetadataWriter writer(static_cast<int32_t>(cols), static_cast<int32_t>(rows));
  writer.SetMotionLevelEnabled();
  writer.SetMotionBoxesEnabled();
  std::string document;
  uint64_t time = 133500000000000000ULL;

  // The first call with this grid size may size the work buffers.
  writer.SetMotionGrid(scenes[0].data(), cols, rows);
  writer.GetDataXml(document, time);

  const uint64_t before = alloccount::Allocations();
  size_t scene = 0;
  for (auto _ : state) {
    writer.SetMotionGrid(scenes[scene].data(), cols, rows);
    writer.GetDataXml(document, ++time);
    benchmark::DoNotOptimize(document.data());
    scene = (scene + 1) % scenes.size();
  }
  const uint64_t allocations = alloccount::Allocations() - before;
  state.counters["allocs_after_warmup"] = static_cast<double>(allocations);
  if (allocations != 0) {
    ++g_failures;
    state.SkipWithError("heap allocation after the first call of this grid size");
  }
}

}  // namespace

BENCHMARK(GridToDataDocument)->Args({10, 10})->Args({16, 18})->Args({64, 48})->Args({320, 240});

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_failures != 0) {
    std::fprintf(stderr, "%d benchmark(s) allocated after warm-up\n", g_failures);
    return 1;
  }
  return 0;
}
