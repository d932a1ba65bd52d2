// Four figures of asset management, each against a baseline measured in the same run:
//   bundle_refcount_10k    ResourceManager load + release of bundles with 20 dependencies each,
//                          bundles already in memory: per-bundle cost at 10,000 over that at 100
//                          (bound 1.3: no walk grows with the number of bundles);
//   bundle_load_textures   every asset of a bundle of 200 PNG sprites against reading and
//                          decoding the same 200 PNG files from disk into textures (bound 1.2);
//   instantiate_prefab     100 instances of a 200-object prefab against building the same tree
//                          with engine calls (bound 2);
//   encode_screenshot      a 1280x720 frame encoded as PNG, as --screenshot-at and CaptureScreen
//                          do every time, against libpng's writer at its defaults (bound 1.5).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "host/assets/resource_manager.h"
#include "host/services/util.h"
#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/assets/scene_data.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/device/profile.h"
#include "platform/engine/graphics/image_codec.h"
#include "platform/engine/graphics/sprite.h"
#include "platform/engine/graphics/texture2d.h"
#include "platform/engine/ui/ui_image.h"
#include "platform/engine/ui/ui_text.h"

namespace {

namespace fs = std::filesystem;

// The directory is made on the first call, and later calls return the same path. The random suffix
// keeps two runs at the same time out of each other's files. main removes the whole tree at the
// end, so nothing may read these files after that.
fs::path TempRoot() {
  static const fs::path root = [] {
    std::random_device rd;
    fs::path p = fs::temp_directory_path() / ("apphost-bench-assets-" + std::to_string(rd()));
    fs::create_directories(p);
    return p;
  }();
  return root;
}

// Creates the parent folders first, since an ofstream does not make them. An existing file is
// replaced.
void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Reads the file byte by byte to its end; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- bundle_refcount ------------------------------------------------------------------------

// `tops` bundles, each depending on 20 of a pool of 200 shared bundles (as a game's panels share
// common icon, font and effect bundles), written to the data folder and loaded once, so the
// timed loads and releases only count the bookkeeping.
struct RefcountWorld {
  explicit RefcountWorld(int tops) {
    // The folder depends only on the number of bundles, so each size has its own tree and a later
    // round of the same size finds its files again.
    const fs::path dir = TempRoot() / ("refcount-" + std::to_string(tops));
    engine::Application::SetCurrent(
        engine::LaunchProfile::LinuxPlayer((dir / "pkg").string(), (dir / "data").string()));
    // Read after SetCurrent has installed this size's profile. Bundle names are appended to it
    // with no separator, so the string has to end in one.
    const std::string data = AppFramework::Util::DataPath();
    // The pool stays at 200 while the tops grow, so the dependents of a leaf grow with them: 100
    // tops make 2,000 references, 10 a leaf on average; 10,000 make 200,000, or 1,000 a leaf. A
    // release that walked a leaf's dependents would show up in the ratio.
    const int leaves = 200;
    std::vector<std::pair<std::string, std::vector<std::string>>> graph;
    auto bundle = [&](const std::string& name) {
      // A benchmark function runs several times, and each run builds a new world; files left by an
      // earlier one are reused rather than written again.
      if (!fs::exists(data + name)) Write(data + name, engine::AssetBundleWriter(name).Finish());
    };
    for (int l = 0; l < leaves; ++l) {
      const std::string name = "res/leaf/l" + std::to_string(l) + ".unity3d.bytes";
      bundle(name);
      graph.push_back({name, {}});
    }
    for (int t = 0; t < tops; ++t) {
      const std::string name = "res/top/t" + std::to_string(t) + ".unity3d.bytes";
      bundle(name);
      std::vector<std::string> deps;
      // Steps of 13 around the 200 leaves from a start that moves by 7 per bundle: t = 28 starts
      // at leaf 196, then wraps to 9 and 22. 13 and 200 share no factor, so the 20 picks of one
      // bundle differ.
      for (int k = 0; k < 20; ++k)
        deps.push_back("res/leaf/l" + std::to_string((t * 7 + k * 13) % leaves) + ".unity3d.bytes");
      // unique drops only neighbouring duplicates, so the list is sorted first. It matters if the
      // pool or the steps change; with the present numbers nothing is dropped.
      std::sort(deps.begin(), deps.end());
      deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
      graph.push_back({name, deps});
      // The manager is asked by the short path, without the res/ prefix and the suffix that the
      // manifest's names carry.
      paths.push_back("top/t" + std::to_string(t));
    }
    rm = engine::GameObject::Create("GameManager")->AddComponent<AppFramework::ResourceManager>();
    // The manifest goes in before the first load, which needs the dependency lists. graph is moved
    // from and not used again.
    rm->set_assetBundleManifest(std::make_shared<engine::AssetBundleManifest>(std::move(graph)));
    // These loads have no matching release in this struct, so each timed load and release pair
    // works on top of a reference that stays.
    for (const auto& p : paths) rm->LoadAsset(p, std::vector<std::string>{});
  }
  // Members are built before the constructor's body runs, so the engine exists when the body
  // creates GameManager. Declared first, it is also destroyed last.
  engine::Engine engine;
  AppFramework::ResourceManager* rm = nullptr;
  std::vector<std::string> paths;
};

// One iteration goes through all the bundles, so its time grows with their number, and main
// divides by that number to get the cost per bundle. Building the world and the empty name list
// stays outside the timed loop.
void RefcountLoop(benchmark::State& state, int tops) {
  RefcountWorld w(tops);
  const std::vector<std::string> none;
  for (auto _ : state) {
    for (const auto& p : w.paths) {
      auto assets = w.rm->LoadAsset(p, none);
      benchmark::DoNotOptimize(assets);
      auto released = w.rm->UnloadAssetBundleByName(p);
      benchmark::DoNotOptimize(released);
    }
  }
}

// RegisterRounds takes plain functions, so each size gets a wrapper. The sizes here and the
// divisors in main have to change together.
void BM_Refcount100(benchmark::State& state) {
  RefcountLoop(state, 100);
}
void BM_Refcount10k(benchmark::State& state) {
  RefcountLoop(state, 10000);
}

// ---- bundle_load_textures -------------------------------------------------------------------

constexpr int kSprites = 200;

// Both sides get the same PNG bytes, once as separate files and once as assets of a single bundle,
// so the comparison does not depend on the encoder.
struct TextureFiles {
  TextureFiles() {
    const fs::path dir = TempRoot() / "textures";
    engine::AssetBundleWriter w("res/icons.unity3d.bytes");
    // A fixed seed gives the same pixels, and so the same amount of decoding, in every run.
    std::mt19937 rng(7);
    for (int i = 0; i < kSprites; ++i) {
      engine::Image image;
      image.width = 96;
      image.height = 96;
      // Four bytes a pixel, so p / 4 % 96 below is the column. The sum may pass 255 and wraps in
      // the cast: column 95 of icon 199 with noise 7 is 190 + 7 + 199 = 396, stored as 140.
      image.pixels.resize(96 * 96 * 4);
      // Soft gradients with noise compress like real icons do.
      for (size_t p = 0; p < image.pixels.size(); ++p)
        image.pixels[p] = static_cast<uint8_t>((p / 4 % 96) * 2 + (rng() % 8) + i);
      std::vector<uint8_t> png = engine::EncodePNG(image);
      const std::string name = "icon" + std::to_string(i) + ".png";
      Write(dir / "png" / name, png);
      files.push_back(dir / "png" / name);
      w.AddAsset({name, "Texture2D", "Assets/Res/Icons/" + name, "assets/" + name, ""}, png);
    }
    bundle = dir / "icons.unity3d.bytes";
    Write(bundle, w.Finish());
  }
  std::vector<fs::path> files;
  fs::path bundle;
};

// Built by whichever benchmark asks first. Both ask before their timed loop, so making and
// encoding the icons is not measured.
const TextureFiles& Textures() {
  static const TextureFiles t;
  return t;
}

void BM_BundleLoadAllTextures(benchmark::State& state) {
  const TextureFiles& t = Textures();
  for (auto _ : state) {
    auto b = engine::AssetBundle::LoadFromFile(t.bundle.string());
    auto all = b->LoadAllAssets();
    benchmark::DoNotOptimize(all.data());
    // The bundle is unloaded within the timed loop, so each iteration opens the file afresh and
    // the cost of unloading counts.
    b->Unload(true);
  }
}

void BM_DecodePngFiles(benchmark::State& state) {
  const TextureFiles& t = Textures();
  for (auto _ : state) {
    // The vector lives inside the iteration, so freeing the textures is timed here as the unload
    // is on the bundle's side.
    std::vector<std::shared_ptr<engine::Texture2D>> textures;
    for (const auto& f : t.files) {
      auto tex = std::make_shared<engine::Texture2D>(1, 1);
      tex->LoadImage(ReadAll(f));
      textures.push_back(std::move(tex));
    }
    benchmark::DoNotOptimize(textures.data());
  }
}

// ---- encode_screenshot -----------------------------------------------------------------------

// A 1280x720 frame as a game draws one: a flat background, flat panels and tiles, a soft
// gradient and some noisy detail (text edges, sprites).
const engine::Image& ScreenshotFrame() {
  // Drawn once from a fixed seed, so both encoders get identical pixels in every run.
  static const engine::Image frame = [] {
    engine::Image image;
    image.width = 1280;
    image.height = 720;
    image.channels = 3;
    image.pixels.resize(1280 * 720 * 3);
    std::mt19937 rng(11);
    for (int y = 0; y < 720; ++y)
      for (int x = 0; x < 1280; ++x) {
        uint8_t* p = &image.pixels[(static_cast<size_t>(y) * 1280 + x) * 3];
        uint8_t r = 34, g = 52, b = 72;  // background
        // Tiles follow a diagonal pattern: x = 128, y = 160 gives 2 + 5 = 7, which is a tile. They
        // are tested before the panel, so they show through where the two overlap.
        if (y > 60 && y < 660 && x > 110 && x < 1170 && (x / 64 + y / 32) % 7 == 0) {
          r = 160, g = 80, b = 60;  // tiles
        } else if (y > 200 && y < 520 && x > 390 && x < 890) {
          // Green rises by one every 8 rows, from 36 at the panel's top to 75 at row 519.
          r = 28, g = static_cast<uint8_t>(36 + (y - 200) / 8), b = 80;  // a panel's gradient
        }
        // Drawn last, over background and tiles alike: rows 0-19, 48-67 and 96-115, in runs of 160
        // columns out of every 240. Each pixel is light or dark at random, the part that
        // compresses worst.
        if (y % 48 < 20 && x % 240 < 160 && y < 120) {
          const uint8_t v = static_cast<uint8_t>(rng() % 2 ? 240 : 60);  // text-like detail
          r = g = b = v;
        }
        p[0] = r, p[1] = g, p[2] = b;
      }
    return image;
  }();
  return frame;
}

void BM_EncodeScreenshotPng(benchmark::State& state) {
  const engine::Image& frame = ScreenshotFrame();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> png = engine::EncodePNG(frame);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  // The size is reported beside the time, as an encoder can gain speed by compressing less. Each
  // iteration encodes the same frame, so the last size stands for all.
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_EncodeScreenshotLibpng(benchmark::State& state) {
  const engine::Image& frame = ScreenshotFrame();
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The vector travels as libpng's io pointer because a lambda passed as a C callback cannot
    // capture it. It must be set before png_write_info, which already writes output.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
          auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
          v->insert(v->end(), data, data + n);
        },
        nullptr);
    // The format matches the frame's 3 channels of 8 bits. No compression level or row filter is
    // chosen, which leaves libpng at its defaults.
    png_set_IHDR(png, info, 1280, 720, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows go in from the top, each 1280 * 3 = 3,840 bytes further into the frame.
    for (int y = 0; y < 720; ++y)
      png_write_row(png, frame.pixels.data() + static_cast<size_t>(y) * 1280 * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// ---- instantiate_prefab ---------------------------------------------------------------------

constexpr int kObjects = 200;
constexpr int kInstances = 100;

// One sprite for the whole process, shared by the prefab's objects and those built by hand, so
// creating sprites does not weigh on either side's result.
std::shared_ptr<engine::Sprite> BenchSprite() {
  static auto sprite = engine::Sprite::Create(std::make_shared<engine::Texture2D>(8, 8),
                                              engine::Rect(0, 0, 8, 8), {0.5f, 0.5f});
  return sprite;
}

// A panel of 199 children in rows of rows: every object a UI rectangle with an image; every
// fourth with a label too.
std::string PrefabJson() {
  std::string children;
  // Starts at 1 because the panel itself is the first of the 200 objects. Items sit ten to a row,
  // 20 units apart: item 37 is at (140, 60).
  for (int i = 1; i < kObjects; ++i) {
    if (i > 1) children += ",";
    children +=
        R"({"name": "Item)" + std::to_string(i) + R"(", "rectTransform": {"anchoredPosition": [)" +
        std::to_string(i % 10 * 20) + ", " + std::to_string(i / 10 * 20) +
        R"(], "sizeDelta": [18, 18]}, "components": [{"type": "Image", "fields": {"color": [1, 0.5, 0.5, 1], "sprite": "bench:sprite"}})";
    // The components array is still open here, so the label can follow the image; the "]}" after
    // it closes the array and the item.
    if (i % 4 == 0)
      children += R"(, {"type": "Text", "fields": {"text": "x)" + std::to_string(i) +
                  R"(", "fontSize": 12}})";
    children += "]}";
  }
  return R"({"objects": [{"name": "Panel", "rectTransform": {"sizeDelta": [400, 400]}, "children": [)" +
         children + "]}]}";
}

// Has to mirror PrefabJson value for value: names, positions, sizes, colour, sprite and the label
// on every fourth item. A change to one side alone makes the ratio compare different trees.
void BuildByHand(engine::Transform* parent) {
  engine::GameObject* root = engine::GameObject::CreateUI("Panel", parent);
  static_cast<engine::RectTransform*>(root->transform())->set_sizeDelta({400, 400});
  for (int i = 1; i < kObjects; ++i) {
    engine::GameObject* go =
        engine::GameObject::CreateUI("Item" + std::to_string(i), root->transform());
    // The cast is unchecked and relies on CreateUI giving the object a RectTransform.
    auto* rt = static_cast<engine::RectTransform*>(go->transform());
    rt->set_anchoredPosition({static_cast<float>(i % 10 * 20), static_cast<float>(i / 10 * 20)});
    rt->set_sizeDelta({18, 18});
    auto* image = go->AddComponent<engine::UI::Image>();
    image->set_color({1, 0.5f, 0.5f, 1});
    image->set_sprite(BenchSprite());
    if (i % 4 == 0) {
      auto* text = go->AddComponent<engine::UI::Text>();
      text->set_text("x" + std::to_string(i));
      text->set_fontSize(12);
    }
  }
}

void BM_InstantiatePrefab(benchmark::State& state) {
  engine::Engine engine;
  const std::string json = PrefabJson();
  std::string error;
  // The JSON is parsed once, before timing, so only Instantiate is measured. The resolver ignores
  // the names it is given and answers each asset reference with the shared sprite, so no bundle is
  // needed.
  auto data = engine::ReadSceneData(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(json.data()), json.size()),
      "bench.prefab", &error,
      [](std::string_view, std::string_view) -> engine::AssetPtr { return BenchSprite(); });
  if (!data) {
    state.SkipWithError(error.c_str());
    return;
  }
  engine::Prefab prefab("Panel", data);
  engine::GameObject* canvas = engine::GameObject::CreateUI("Canvas");
  for (auto _ : state) {
    for (int i = 0; i < kInstances; ++i) engine::Instantiate(prefab, canvas->transform());
    // Teardown is not timed, but it has to happen: otherwise the canvas would gain 100 panels with
    // every iteration.
    state.PauseTiming();
    // Takes the first child until none is left, which ends only because DestroyImmediate detaches
    // the child at once.
    while (canvas->transform()->childCount() > 0)
      engine::Object::DestroyImmediate(canvas->transform()->GetChild(0)->gameObject());
    state.ResumeTiming();
  }
}

void BM_BuildTreeByHand(benchmark::State& state) {
  engine::Engine engine;
  engine::GameObject* canvas = engine::GameObject::CreateUI("Canvas");
  for (auto _ : state) {
    for (int i = 0; i < kInstances; ++i) BuildByHand(canvas->transform());
    state.PauseTiming();
    while (canvas->transform()->childCount() > 0)
      engine::Object::DestroyImmediate(canvas->transform()->GetChild(0)->gameObject());
    state.ResumeTiming();
  }
}

// The refcount pair is absent here because main registers it in alternating rounds. The unit
// affects only the printed table; main converts from nanoseconds itself.
BENCHMARK(BM_EncodeScreenshotPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeScreenshotLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePngFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BundleLoadAllTextures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTreeByHand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstantiatePrefab)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  engine::ScopedLogCapture quiet;
  // The two sizes in alternating rounds, each keeping its fastest, so a burst of load from
  // elsewhere on the machine does not land on one size only.
  bench::RegisterRounds({{"BM_Refcount100", &BM_Refcount100, "BM_Refcount10k", &BM_Refcount10k}}, 5,
                        benchmark::kMicrosecond);
  bench::BestTimes times;
  bench::RunBenchmarks(argc, argv, times);
  // For example, 50,000 ns for 100 bundles is 500 ns each and 6,000,000 ns for 10,000 is 600 ns
  // each: a ratio of 1.2, within the bound.
  const double per100 = times.Ns("BM_Refcount100") / 100,
               per10k = times.Ns("BM_Refcount10k") / 10000;
  // Without a time for both sizes there is no ratio to print, and the division by per100 must not
  // meet a zero.
  if (per100 > 0 && per10k > 0) {
    std::fprintf(stderr,
                 "bundle refcount: %.0f ns per load+release at 100 bundles, %.0f ns at 10,000\n",
                 per100, per10k);
    std::fflush(stdout);
    // Printed by hand because this ratio compares costs per bundle, not the two benchmarks' whole
    // times. The leading newline puts it on a line of its own.
    std::printf("\nratio bundle_refcount_10k %.3f 1.3\n", per10k / per100);
  }
  std::fprintf(stderr, "bundle textures: %.2f ms from the bundle, %.2f ms from PNG files\n",
               times.Ns("BM_BundleLoadAllTextures") / 1e6, times.Ns("BM_DecodePngFiles") / 1e6);
  std::fprintf(stderr, "prefab: %.2f ms for %d instances, %.2f ms by hand\n",
               times.Ns("BM_InstantiatePrefab") / 1e6, kInstances,
               times.Ns("BM_BuildTreeByHand") / 1e6);
  times.PrintRatio("bundle_load_textures", "BM_BundleLoadAllTextures", "BM_DecodePngFiles", 1.2);
  // Encoded once more, untimed, just to learn the size for the message.
  const std::size_t ours = engine::EncodePNG(ScreenshotFrame()).size();
  std::fprintf(stderr, "screenshot png: %.2f ms and %zu bytes for 1280x720, libpng %.2f ms\n",
               times.Ns("BM_EncodeScreenshotPng") / 1e6, ours,
               times.Ns("BM_EncodeScreenshotLibpng") / 1e6);
  times.PrintRatio("encode_screenshot", "BM_EncodeScreenshotPng", "BM_EncodeScreenshotLibpng", 1.5);
  times.PrintRatio("instantiate_prefab", "BM_InstantiatePrefab", "BM_BuildTreeByHand", 2);
  // With an error code remove_all does not throw, so a folder that cannot be removed does not fail
  // the run.
  std::error_code ec;
  fs::remove_all(TempRoot(), ec);
  return 0;
}
