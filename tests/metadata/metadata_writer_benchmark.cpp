// Grid to boxes to data document, per call, and the heap allocations made
// after the first call with a grid of that size (there should be none).
// Exits with 1 when any benchmark allocated after its warm-up.
#include "metadata/metadata_writer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<uint64_t> g_allocations{0};
int g_failures = 0;
}  // namespace

// Every allocation of the program passes here.  (GCC takes free() inside a
// replaced operator delete for a mismatch with new; it is the pair of the
// malloc above.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { ::operator delete(p, a); }
#pragma GCC diagnostic pop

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

  const uint64_t before = g_allocations.load(std::memory_order_relaxed);
  size_t scene = 0;
  for (auto _ : state) {
    writer.SetMotionGrid(scenes[scene].data(), cols, rows);
    writer.GetDataXml(document, ++time);
    benchmark::DoNotOptimize(document.data());
    scene = (scene + 1) % scenes.size();
  }
  const uint64_t allocations = g_allocations.load(std::memory_order_relaxed) - before;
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
