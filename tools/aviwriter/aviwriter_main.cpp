// aviwriter IN.avi OUT.avi [VARIANT]: repacks a recording that ffmpeg wrote
// the way the camera writes its files (no pad bytes), optionally as one of
// the odd variants, and writes beside OUT.avi the list of movi's chunks
// (OUT.chunks: one line "id size offset" per chunk, offset of its data).
#include "aviwriter/camera_form.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

int Usage() {
  std::cerr << "usage: aviwriter IN.avi OUT.avi [VARIANT]\nvariants:";
  for (const std::string& name : aviwriter::VariantNames()) std::cerr << ' ' << name;
  std::cerr << '\n';
  return 2;
}

std::string ChunkListPath(const std::string& out) {
  const size_t dot = out.rfind(".avi");
  return (dot == std::string::npos ? out : out.substr(0, dot)) + ".chunks";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) return Usage();
  std::ifstream in(argv[1], std::ios::binary);
  const aviwriter::Bytes source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  aviwriter::SourceAvi parsed;
  std::string error;
  if (!aviwriter::ReadPaddedAvi(source, &parsed, &error)) {
    std::cerr << argv[1] << ": " << error << '\n';
    return 1;
  }
  aviwriter::AviFile file = aviwriter::CameraForm(parsed);
  size_t cutAt = 0;
  if (!aviwriter::ApplyVariant(argc == 4 ? argv[3] : "plain", &file, &cutAt)) return Usage();

  std::vector<aviwriter::WrittenChunk> chunks;
  aviwriter::Bytes bytes = aviwriter::Write(file, &chunks);
  if (cutAt != 0) bytes.resize(cutAt);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::ofstream list(ChunkListPath(argv[2]));
  for (const aviwriter::WrittenChunk& chunk : chunks) {
    list << chunk.id << ' ' << chunk.size << ' ' << chunk.offset << '\n';
  }
  return out && list ? 0 : 1;
}
