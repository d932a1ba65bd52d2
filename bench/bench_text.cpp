// Text benchmarks.
//
// text_layout_10k: laying out a 10,000-character text with rich-text tags (wrapped in a 600-unit
// rectangle, four vertices per character) against the least that any layout must do: a loop
// over the same code points that reads each glyph's cached advance and writes its four vertices
// (position, colour, atlas coordinates).
//
// richtext_parse_scale: the underline parser's time per byte on 1 MiB of dense markup against
// 10 KiB of the same markup; parsing is linear, so the ratio stays near 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "host/text/rich_text.h"
#include "platform/engine/text/font.h"
#include "platform/engine/text/text_generator.h"
#include "platform/engine/text/utf8.h"

namespace {

constexpr int kFontSize = 24;

std::string RichText10k() {
  const std::string pieces[] = {
      "Collect <b>fifty</b> coins ",
      "and <color=#ffcc00>gold</color> bars, ",
      "<material=underline c=#ff0000 h=2>claim them</material> ",
      "before <i>midnight</i>! ",
      "<size=30>Big</size> rewards wait. ",
  };
  std::string text;
  for (size_t i = 0; engine::text::CodePointCount(text) < 10000; ++i) text += pieces[i % 5];
  text.resize(10000);  // ASCII: bytes are characters
  return text;
}

engine::TextGenerationSettings Settings() {
  engine::TextGenerationSettings s;
  s.font = engine::Font::Default();
  s.fontSize = kFontSize;
  s.generationExtents = {600, 0};
  s.verticalOverflow = engine::VerticalWrapMode::Overflow;
  return s;
}

void BM_TextLayout10k(benchmark::State& state) {
  const std::string text = RichText10k();
  const engine::TextGenerationSettings settings = Settings();
  engine::TextGenerator generator;
  for (auto _ : state) {
    generator.Populate(text, settings);
    benchmark::DoNotOptimize(generator.verts().data());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_BareAdvanceLoop10k(benchmark::State& state) {
  const std::u32string chars = engine::text::DecodeUtf8(RichText10k());
  engine::Font& font = *engine::Font::Default();
  std::vector<engine::UIVertex> verts((chars.size() + 1) * 4);
  const engine::Color32 white{255, 255, 255, 255};
  for (auto _ : state) {
    float pen = 0;
    engine::UIVertex* v = verts.data();
    for (char32_t cp : chars) {
      const engine::GlyphInfo& g = font.Glyph(cp, kFontSize, engine::FontStyle::Normal);
      const float x0 = pen + g.left, x1 = x0 + g.width;
      const float y0 = static_cast<float>(g.top), y1 = y0 - g.height;
      const float u0 = static_cast<float>(g.atlasX), u1 = u0 + g.width;
      const float t0 = static_cast<float>(g.atlasY), t1 = t0 + g.height;
      v[0] = {engine::Vector3(x0, y0, 0), white, engine::Vector2(u0, t0)};
      v[1] = {engine::Vector3(x1, y0, 0), white, engine::Vector2(u1, t0)};
      v[2] = {engine::Vector3(x1, y1, 0), white, engine::Vector2(u1, t1)};
      v[3] = {engine::Vector3(x0, y1, 0), white, engine::Vector2(u0, t1)};
      v += 4;
      pen += g.advance;
    }
    benchmark::DoNotOptimize(verts.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(chars.size()));
}

std::string DenseMarkup(size_t bytes) {
  const std::string unit =
      "<material=underline c=#ff0000 h=2>ab</material> <material=underline>x"
      "<material=underline a=0.5>y</material>z</material> <b>w</b> ";
  std::string text;
  while (text.size() + unit.size() <= bytes) text += unit;
  return text;
}

void ParseBench(benchmark::State& state, size_t bytes) {
  const std::string text = DenseMarkup(bytes);
  AppFramework::RichTextParser parser;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parser.Parse(text).size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_RichTextParse10KiB(benchmark::State& state) {
  ParseBench(state, 10 * 1024);
}
void BM_RichTextParse1MiB(benchmark::State& state) {
  ParseBench(state, 1024 * 1024);
}

// Each pair runs in alternating rounds and each side keeps its fastest round, so a burst of load
// from elsewhere on the machine does not land on one side only.
constexpr int kRounds = 5;

void RegisterAll() {
  struct Pair {
    const char* a;
    void (*aFn)(benchmark::State&);
    const char* b;
    void (*bFn)(benchmark::State&);
    benchmark::TimeUnit unit;
  } pairs[] = {
      {"BM_TextLayout10k", &BM_TextLayout10k, "BM_BareAdvanceLoop10k", &BM_BareAdvanceLoop10k,
       benchmark::kMicrosecond},
      {"BM_RichTextParse10KiB", &BM_RichTextParse10KiB, "BM_RichTextParse1MiB",
       &BM_RichTextParse1MiB, benchmark::kMicrosecond},
  };
  for (const Pair& p : pairs) {
    for (int round = 0; round < kRounds; ++round) {
      const std::string suffix = "/round:" + std::to_string(round);
      benchmark::RegisterBenchmark((p.a + suffix).c_str(), p.aFn)->Unit(p.unit);
      benchmark::RegisterBenchmark((p.b + suffix).c_str(), p.bFn)->Unit(p.unit);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!engine::Font::Default()) return 1;
  RegisterAll();
  bench::BestTimes times;
  bench::RunBenchmarks(argc, argv, times);
  times.PrintRatio("text_layout_10k", "BM_TextLayout10k", "BM_BareAdvanceLoop10k", 2);
  // Per byte: the 1 MiB text is this many times longer than the 10 KiB one.
  const double small = static_cast<double>(DenseMarkup(10 * 1024).size());
  const double large = static_cast<double>(DenseMarkup(1024 * 1024).size());
  const double perByteLarge = times.Ns("BM_RichTextParse1MiB") / large;
  const double perByteSmall = times.Ns("BM_RichTextParse10KiB") / small;
  if (perByteLarge > 0 && perByteSmall > 0) {
    std::fprintf(stderr, "richtext parse: %.2f ns/byte at 1 MiB, %.2f ns/byte at 10 KiB\n",
                 perByteLarge, perByteSmall);
    std::printf("ratio richtext_parse_scale %.3f 1.3\n", perByteLarge / perByteSmall);
  }
  return 0;
}
