// Reading a recording of 200 MB from memory with the AVI reader, beside
// ffmpeg copying the same recording in its own padded form
// (ffmpeg -i FILE -map 0 -c copy -f null -), and the reader's heap
// allocations after its first pass over the file (there must be none).
// The recording is made at start-up in a temporary folder: 20 s of 640x480
// H.264 and u-law audio encoded by ffmpeg, repacked by the writer with its
// chunks repeated up to the size.  Flags of its own, before Google
// Benchmark's: --avi_megabytes=N (200), --avi_ffmpeg=0 (leave ffmpeg out).
// Exits with 1 when the reader allocated after warm-up.
#include <benchmark/benchmark.h>

#include "avi_byte_source.h"
#include "avi_reader.h"
#include "aviwriter/camera_form.h"
#include "aviwriter/padded_avi.h"
#include "common/allocation_counter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace aw = aviwriter;

int g_failures = 0;

struct Recording {
  aw::Bytes cameraForm;  // unpadded, in memory for the reader
  std::string paddedPath;  // ffmpeg's form, on disk for ffmpeg
  size_t paddedBytes = 0;
  size_t chunks = 0;
};

// The source's header and its movi chunks over and over until the file holds
// targetBytes; an index behind movi in the padded form, as ffmpeg writes it.
aw::Bytes Repeated(const aw::SourceAvi& source, size_t targetBytes, bool padded, size_t* chunks) {
  aw::AviFile head = aw::CameraForm(source);
  head.movi.clear();
  head.index = false;
  head.padded = padded;
  aw::Bytes out = aw::Write(head);  // ends with movi's list header
  out.reserve(targetBytes + (1 << 20));
  const size_t moviType = out.size() - 4;
  aw::Piece index{"idx1", {}};
  *chunks = 0;
  while (out.size() < targetBytes) {
    for (const aw::Piece& piece : source.movi) {
      aw::PutFourCc(index.data, piece.id);
      aw::PutU32(index.data, 0x10);
      aw::PutU32(index.data, static_cast<uint32_t>(out.size() - moviType));
      aw::PutU32(index.data, static_cast<uint32_t>(piece.data.size()));
      aw::AppendPiece(out, piece, padded);
      ++*chunks;
    }
  }
  const auto putAt = [&](size_t at, size_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  putAt(moviType - 4, out.size() - moviType);
  if (padded) aw::AppendPiece(out, index, true);
  putAt(4, out.size() - 8);
  return out;
}

bool MakeRecording(const std::string& folder, size_t megabytes, Recording* out) {
  const std::string source = folder + "/source.avi";
  const std::string encode =
      "ffmpeg -nostdin -hide_banner -loglevel error -y"
      " -f lavfi -i testsrc=size=640x480:rate=25:duration=20"
      " -f lavfi -i sine=frequency=440:sample_rate=8000:duration=20"
      " -c:v libx264 -preset veryfast -g 25 -bf 0 -pix_fmt yuv420p"
      " -c:a pcm_mulaw -ar 8000 -ac 1 -shortest " + source;
  if (std::system(encode.c_str()) != 0) return false;
  std::ifstream in(source, std::ios::binary);
  const aw::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  aw::SourceAvi parsed;
  std::string error;
  if (!aw::ReadPaddedAvi(bytes, &parsed, &error)) {
    std::fprintf(stderr, "%s: %s\n", source.c_str(), error.c_str());
    return false;
  }
  const size_t target = megabytes * 1000 * 1000;
  {
    size_t chunks = 0;
    const aw::Bytes padded = Repeated(parsed, target, true, &chunks);
    out->paddedPath = folder + "/padded.avi";
    out->paddedBytes = padded.size();
    std::ofstream file(out->paddedPath, std::ios::binary);
    file.write(reinterpret_cast<const char*>(padded.data()),
               static_cast<std::streamsize>(padded.size()));
    if (!file) return false;
  }
  out->cameraForm = Repeated(parsed, target, false, &out->chunks);
  std::remove(source.c_str());
  return true;
}

// One pass: the file header and every chunk; the chunks read.
size_t ReadWhole(const aw::Bytes& file, AviReaderState& state) {
  velmora::AviReaderReset(state);
  velmora::AviMemorySource source(file.data(), file.size());
  size_t chunks = 0;
  int result = velmora::kAviChunkMore;
  while (result == velmora::kAviChunkMore) {
    result = velmora::AviReadNext(source, state);
    benchmark::DoNotOptimize(state.chunkData.data());
    ++chunks;
  }
  return result == velmora::kAviChunkLast ? chunks : 0;
}

void ReaderFromMemory(benchmark::State& bench, const Recording* recording) {
  AviReaderState state;
  // The first pass meets the largest chunk and the stream lists.
  if (ReadWhole(recording->cameraForm, state) != recording->chunks) {
    bench.SkipWithError("the reader did not read the whole recording");
    return;
  }
  const uint64_t before = alloccount::Allocations();
  for (auto _ : bench) benchmark::DoNotOptimize(ReadWhole(recording->cameraForm, state));
  const uint64_t allocations = alloccount::Allocations() - before;
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * recording->cameraForm.size()));
  bench.counters["chunks"] = static_cast<double>(recording->chunks);
  bench.counters["allocs_after_warmup"] = static_cast<double>(allocations);
  if (allocations != 0) {
    ++g_failures;
    bench.SkipWithError("heap allocation after the first pass");
  }
}

void FfmpegCopy(benchmark::State& bench, const Recording* recording) {
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -i " +
                              recording->paddedPath + " -map 0 -c copy -f null -";
  for (auto _ : bench) {
    if (std::system(command.c_str()) != 0) {
      bench.SkipWithError("ffmpeg failed");
      return;
    }
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * recording->paddedBytes));
}

// Takes --avi_<name>=value out of the arguments.
long TakeFlag(int* argc, char** argv, const char* name, long fallback) {
  const std::string prefix = std::string("--avi_") + name + "=";
  long value = fallback;
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
      value = std::strtol(argv[i] + prefix.size(), nullptr, 10);
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = TakeFlag(&argc, argv, "megabytes", 200);
  const bool withFfmpeg = TakeFlag(&argc, argv, "ffmpeg", 1) != 0;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  char folder[] = "/tmp/avi_reader_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 2;
  Recording recording;
  const bool made = megabytes > 0 && MakeRecording(folder, static_cast<size_t>(megabytes), &recording);
  if (made) {
    benchmark::RegisterBenchmark("AviReader/FromMemory", ReaderFromMemory, &recording)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    if (withFfmpeg) {
      benchmark::RegisterBenchmark("Ffmpeg/CopyToNull", FfmpegCopy, &recording)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  std::remove(recording.paddedPath.c_str());
  rmdir(folder);
  if (!made) {
    std::fprintf(stderr, "could not make the recording (is ffmpeg with libx264 installed?)\n");
    return 2;
  }
  if (g_failures != 0) {
    std::fprintf(stderr, "the reader allocated after warm-up\n");
    return 1;
  }
  return 0;
}
