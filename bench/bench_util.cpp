// Util benchmarks. Google Benchmark reports the in-memory throughput (MD5, Base64, DES, XOR);
// after it, the file operations are timed against the standard CLI tools on the same files:
//
//   lzma_decompress  DecompressFileLZMA, 64 MB output   vs  xz -dc --format=lzma IN > OUT; sync
//   lzma_compress    CompressFileLZMA, 4 MB input       vs  xz -zc --format=lzma -6 IN > OUT; sync
//   md5file          md5file, 256 MB                    vs  md5sum IN
//
// Both sides write their output to a file in the same folder (like with like) and make it
// durable (ours syncs before its rename, the tool's output is synced after it), each side runs
// several times interleaved (the machine may be shared) and the best time counts. The 64 MB
// decoding input is made with xz -1, which is quick to produce; both sides decode that same file.
// Compression at the default preset runs near 1 MB/s on this data, hence the smaller input there.
// The data is generated structured text (records, log lines, words), which compresses like game
// data rather than zeros or noise. Prints "ratio <name> <ours/theirs> <bound>".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

#include "host/services/util.h"

namespace {

using AppFramework::Util;

std::string Data(std::size_t size) {
  std::string s;
  s.reserve(size);
  std::mt19937 rng(42);
  while (s.size() < size) s += static_cast<char>('a' + rng() % 26);
  return s;
}

void BM_Md5(benchmark::State& state) {
  const std::string data = Data(1 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(Util::md5RawData(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Md5);

void BM_Base64Encode(benchmark::State& state) {
  const std::string data = Data(1 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(Util::LuaByteBuffer2Base64String(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Base64Encode);

void BM_Base64Decode(benchmark::State& state) {
  const std::string text = Util::LuaByteBuffer2Base64String(Data(1 << 20));
  for (auto _ : state) benchmark::DoNotOptimize(Util::Base64String2LuaByteBuffer(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Base64Decode);

void BM_EncryptDES(benchmark::State& state) {
  const std::string data = Data(64 << 10);
  for (auto _ : state) benchmark::DoNotOptimize(Util::EncryptDES("8bytekey", data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_EncryptDES);

void BM_Xor(benchmark::State& state) {
  const std::string data = Data(1 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(Util::Xor(data, "pbkey6"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Xor);

void BM_Float(benchmark::State& state) {
  double v = 0.125;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Util::Float(v));
    v += 0.001;
  }
}
BENCHMARK(BM_Float);

// ---- File comparisons ---------------------------------------------------------------------

// Game-like content: JSON records, log lines and prose-like word runs.
void WriteStructuredFile(const std::string& path, std::size_t size) {
  static const char* kWords[] = {"player", "level", "coins", "quest",  "reward", "map",   "grid",
                                 "sprite", "atlas", "timer", "bundle", "scene",  "panel", "shop",
                                 "daily",  "bonus", "event", "item",   "hero",   "boss"};
  std::mt19937 rng(1234);
  std::ofstream out(path, std::ios::binary);
  std::string chunk;
  std::size_t written = 0;
  while (written < size) {
    chunk.clear();
    while (chunk.size() < (1u << 20)) {
      switch (rng() % 3) {
        case 0:
          chunk += "{\"id\":" + std::to_string(rng() % 1000000) + ",\"name\":\"" +
                   kWords[rng() % 20] + std::to_string(rng() % 100) +
                   "\",\"x\":" + std::to_string(rng() % 4096) +
                   ",\"y\":" + std::to_string(rng() % 4096) +
                   ",\"flag\":" + (rng() % 2 ? "true" : "false") + "}\n";
          break;
        case 1:
          chunk += "2024-05-" + std::to_string(10 + rng() % 20) + " " + std::to_string(rng() % 24) +
                   ":" + std::to_string(rng() % 60) + " INFO " + kWords[rng() % 20] + " " +
                   kWords[rng() % 20] + " took " + std::to_string(rng() % 5000) + "ms\n";
          break;
        default:
          for (int i = 0; i < 12; ++i) {
            chunk += kWords[rng() % 20];
            chunk += ' ';
          }
          chunk += '\n';
      }
    }
    const std::size_t n = std::min(chunk.size(), size - written);
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    written += n;
  }
}

double Seconds(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Run(const std::string& cmd) {
  return std::system(cmd.c_str()) == 0;
}

bool HaveTool(const char* name) {
  return Run(std::string("command -v ") + name + " >/dev/null 2>&1");
}

// Best of `rounds` for each side, interleaved so drift in the machine hits both.
void Compare(const char* name, int rounds, double bound, const std::function<void()>& ours,
             const std::string& theirs) {
  double best_ours = 1e30, best_theirs = 1e30;
  for (int i = 0; i < rounds; ++i) {
    best_ours = std::min(best_ours, Seconds(ours));
    double t = Seconds([&] {
      if (!Run(theirs))
        std::fprintf(stderr, "%s: baseline command failed: %s\n", name, theirs.c_str());
    });
    best_theirs = std::min(best_theirs, t);
  }
  std::fprintf(stderr, "%s: ours %.3f s, baseline %.3f s\n", name, best_ours, best_theirs);
  std::printf("ratio %s %.3f %.1f\n", name, best_ours / best_theirs, bound);
  std::fflush(stdout);
}

void FileComparisons() {
  if (!HaveTool("xz") || !HaveTool("md5sum")) {
    std::printf("skip file comparisons: xz or md5sum is not installed\n");
    return;
  }
  char tmpl[] = "/tmp/apphost-bench-util-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return;
  }
  const std::string dir = tmpl;
  auto path = [&](const char* n) { return dir + "/" + n; };
  try {
    WriteStructuredFile(path("big.txt"), std::size_t{64} << 20);
    if (!Run("xz -zc --format=lzma -1 '" + path("big.txt") + "' > '" + path("big.lzma") + "'"))
      throw std::runtime_error("xz could not make the decoding input");
    Compare(
        "lzma_decompress", 5, 1.1,
        [&] { Util::DecompressFileLZMA(path("big.lzma"), path("ours.out")); },
        "xz -dc --format=lzma '" + path("big.lzma") + "' > '" + path("xz.out") + "' && sync '" +
            path("xz.out") + "'");

    WriteStructuredFile(path("mid.txt"), std::size_t{4} << 20);
    Compare(
        "lzma_compress", 5, 1.1,
        [&] { Util::CompressFileLZMA(path("mid.txt"), path("ours.lzma")); },
        "xz -zc --format=lzma -6 '" + path("mid.txt") + "' > '" + path("xz.lzma") + "' && sync '" +
            path("xz.lzma") + "'");
    std::printf("lzma_compress: 4 MB -> ours %ju bytes, xz %ju bytes\n",
                static_cast<std::uintmax_t>(std::filesystem::file_size(path("ours.lzma"))),
                static_cast<std::uintmax_t>(std::filesystem::file_size(path("xz.lzma"))));
    std::filesystem::remove(path("ours.out"));
    std::filesystem::remove(path("xz.out"));

    WriteStructuredFile(path("huge.txt"), std::size_t{256} << 20);
    Compare(
        "md5file", 5, 1.1, [&] { benchmark::DoNotOptimize(Util::md5file(path("huge.txt"))); },
        "md5sum '" + path("huge.txt") + "' > /dev/null");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "file comparisons failed: %s\n", e.what());
    std::filesystem::remove_all(dir);
    std::exit(1);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FileComparisons();
  return 0;
}
