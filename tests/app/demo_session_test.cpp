// The demo game played end to end: its scripted session (the default of a headless run) on the
// linux and android profiles, on the manual clock, must draw the reference screenshots of
// tests/reference/demo/ (scripts/update-references rewrites them), exercise every subsystem it
// uses, post its score to a loopback server, and replay from its recording to identical
// screenshots.
#include <gtest/gtest.h>

#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/graphics/image_codec.h"
#include "tests/support/http_server.h"
#include "tests/support/run_apphost.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using apphost_test::ApphostResult;
using apphost_test::ReadFile;
using apphost_test::RunApphost;

// A pixel matches when no channel differs by more than this; a screenshot matches when at most
// kMaxDifferingPixels do not (text edges are the first to move when fonts or filtering change).
constexpr int kChannelTolerance = 8;
constexpr long kMaxDifferingPixels = 50;

const fs::path kReferences = fs::path(APPHOST_SOURCE_DIR) / "tests/reference/demo";

struct Shot {
  int frame;
  std::string name;
};

// tests/reference/demo/shots.txt: "frame name" lines, '#' comments.
std::vector<Shot> Shots() {
  std::vector<Shot> shots;
  std::istringstream in(ReadFile(kReferences / "shots.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Shot s{};
    if (fields >> s.frame >> s.name) shots.push_back(s);
  }
  return shots;
}

// The session as scripts/update-references runs it.
std::string SessionArgs(const std::string& platform, const fs::path& out) {
  std::string args = "run " + std::string(APPHOST_SOURCE_DIR) + "/examples/demo --platform " +
                     platform + " --manual-clock --splash 0 --data " + (out / "data").string() +
                     " --packages " + (out / "packages").string();
  for (const Shot& s : Shots())
    args +=
        " --screenshot-at " + std::to_string(s.frame) + ":" + (out / (s.name + ".png")).string();
  return args;
}

bool Decode(const fs::path& file, engine::Image& image) {
  const std::string bytes = ReadFile(file);
  return !bytes.empty() &&
         engine::DecodeImage(
             std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), image, 3);
}

// Compares a screenshot with its reference; on a mismatch writes `diff` (differing pixels red
// over the reference, dimmed) and says how many pixels differ.
::testing::AssertionResult MatchesReference(const fs::path& shot, const fs::path& reference,
                                            const fs::path& diff) {
  engine::Image a, b;
  if (!Decode(shot, a)) return ::testing::AssertionFailure() << "no screenshot " << shot;
  if (!Decode(reference, b))
    return ::testing::AssertionFailure()
           << "no reference " << reference << " (scripts/update-references)";
  if (a.width != b.width || a.height != b.height)
    return ::testing::AssertionFailure() << shot << " is " << a.width << "x" << a.height
                                         << ", the reference " << b.width << "x" << b.height;
  engine::Image d = b;
  long differing = 0;
  for (size_t i = 0; i < a.pixels.size(); i += 3) {
    bool same = true;
    for (int c = 0; c < 3; ++c)
      same = same && std::abs(a.pixels[i + c] - b.pixels[i + c]) <= kChannelTolerance;
    if (!same) ++differing;
    d.pixels[i] = same ? b.pixels[i] / 3 : 255;
    d.pixels[i + 1] = same ? b.pixels[i + 1] / 3 : 0;
    d.pixels[i + 2] = same ? b.pixels[i + 2] / 3 : 0;
  }
  if (differing <= kMaxDifferingPixels) return ::testing::AssertionSuccess();
  const std::vector<uint8_t> png = engine::EncodePNG(d);
  std::ofstream(diff, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), png.size());
  return ::testing::AssertionFailure()
         << shot.filename() << ": " << differing << " of " << a.width * a.height
         << " pixels differ from " << reference << " by more than " << kChannelTolerance
         << "; the difference is in " << diff
         << " (a change meant to alter the picture: scripts/update-references)";
}

// The comparison itself: small changes within the tolerance pass, a patch of changed pixels
// fails with its count and leaves a diff image.
TEST(DemoReferences, ComparisonCountsDifferingPixelsAndWritesADiff) {
  apphost_test::TempDir dir;
  const fs::path reference = kReferences / "linux/title.png";
  engine::Image image;
  ASSERT_TRUE(Decode(reference, image));
  auto write = [&](const engine::Image& im, const fs::path& path) {
    const std::vector<uint8_t> png = engine::EncodePNG(im);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), png.size());
  };
  engine::Image nudged = image;  // every pixel off by a little: within the tolerance
  for (uint8_t& c : nudged.pixels) c = c < 128 ? c + kChannelTolerance : c - kChannelTolerance;
  write(nudged, dir / "nudged.png");
  EXPECT_TRUE(MatchesReference(dir / "nudged.png", reference, dir / "nudged.diff.png"));
  EXPECT_FALSE(fs::exists(dir / "nudged.diff.png"));

  engine::Image patched = image;  // a 10 by 10 square turned inside out
  for (int y = 100; y < 110; ++y)
    for (int x = 200; x < 210; ++x)
      for (int c = 0; c < 3; ++c) {
        uint8_t& v = patched.pixels[(static_cast<size_t>(y) * image.width + x) * 3 + c];
        v = static_cast<uint8_t>(255 - v);
      }
  write(patched, dir / "patched.png");
  const ::testing::AssertionResult result =
      MatchesReference(dir / "patched.png", reference, dir / "patched.diff.png");
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("100 of 921600 pixels differ"), std::string::npos)
      << result.message();
  engine::Image diff;
  ASSERT_TRUE(Decode(dir / "patched.diff.png", diff));
  const uint8_t* red = diff.Pixel(205, 105);
  EXPECT_TRUE(red[0] == 255 && red[1] == 0 && red[2] == 0);
}

class DemoSession : public ::testing::TestWithParam<std::string> {};

TEST_P(DemoSession, PlaysTheScriptedSessionToTheReferenceScreenshots) {
  const std::string platform = GetParam();
  const bool linux = platform == "linux";
  // Kept in the build tree, so a failure's screenshots and diffs can be looked at.
  const fs::path out = fs::path(APPHOST_BINARY_DIR) / "tests/demo-session" / platform;
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::create_directories(out);

  // The linux session posts its score to a loopback server, as `--arg server=...` asks.
  apphost_test::LoopbackHttpServer server(2);
  std::mutex mutex;
  std::vector<std::string> posted;
  server.routes().Post("/scores", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    posted.push_back(req.get_header_value("Content-Type") + " " + req.body);
    res.set_content("{\"rank\": 1}", "application/json");
  });
  server.Start();

  std::string args = SessionArgs(platform, out);
  if (linux)
    args += " --arg server=" + server.Url("/") + " --record " + (out / "session.jsonl").string();
  const ApphostResult r = RunApphost(args);
  ASSERT_EQ(r.code, 0) << r.output;

  // Each subsystem did its part in play.
  for (const std::string& line : {
           std::string("apphost: packed demo"),
           std::string("installed "),
           std::string("demo: Main started on platform ") + (linux ? "13" : "11"),
           std::string("demo: camera fitted to ") +
               (linux ? "1280x720, orthographic size 5.50" : "720x1280, orthographic size 15.11"),
           std::string("demo: fetched "),
           std::string("levels.json -> 200, 3 levels"),
           std::string("demo: reward granted for demo_video by stand-in: 10 coins (now 10)"),
           std::string("demo: atlas 'ui' requested, answered from Lua with 1 sprite(s)"),
           std::string("demo: panel shop(Clone) loaded from res/ui/shop.unity3d.bytes with "
                       "res/common/icons.unity3d.bytes"),
           std::string("demo: shop event says 'welcome'"),
           std::string("demo: shop event shopopened has 1 listener(s); badge shown: true"),
           std::string("demo: bought Extra time for 5 coins, 5 left"),
           std::string("demo: released ui/shop, res/common/icons, res/common/late and atlas"),
           std::string("demo: location Success"),
           std::string("demo: level 1 (Meadow) with 4 coins, 17 s on the clock"),
           std::string("demo: level 1 cleared"),
           std::string("demo: level 3 (Summit)"),
           std::string("demo: game over, score "),
           std::string("autoplay: done"),
           std::string("~GameManager was destroyed"),
       })
    EXPECT_TRUE(r.has(line)) << "missing \"" << line << "\"\n" << r.output;
  EXPECT_FALSE(r.has("LuaException")) << r.output;
  EXPECT_FALSE(r.has("[ERROR]")) << r.output;

  // The save is a demo.Save message in the data folder; analytics went to their file.
  EXPECT_FALSE(ReadFile(out / "data/save.pb").empty());
  const std::string analytics = ReadFile(out / "data/analytics.jsonl");
  for (const char* event : {"video_reward", "purchase", "level_start", "level_end", "game_over"})
    EXPECT_NE(analytics.find(event), std::string::npos) << event << "\n" << analytics;

  for (const Shot& s : Shots())
    EXPECT_TRUE(MatchesReference(out / (s.name + ".png"),
                                 kReferences / platform / (s.name + ".png"),
                                 out / (s.name + ".diff.png")));
  if (!linux) return;

  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].rfind("application/json {\"", 0), 0u) << posted[0];
    EXPECT_NE(posted[0].find("\"score\":"), std::string::npos) << posted[0];
  }
  EXPECT_TRUE(r.has("demo: score ")) << r.output;
  EXPECT_TRUE(r.has(" posted to " + server.Url("/scores") + " -> 200")) << r.output;

  // The recording replays to the same frames: byte for byte the same screenshots.
  std::string replay = "run " + std::string(APPHOST_SOURCE_DIR) + "/examples/demo --replay " +
                       (out / "session.jsonl").string() + " --packages " +
                       (out / "packages").string();
  for (const Shot& s : Shots())
    replay += " --screenshot-at " + std::to_string(s.frame) + ":" +
              (out / (s.name + ".replay.png")).string();
  const ApphostResult again = RunApphost(replay);
  ASSERT_EQ(again.code, 0) << again.output;
  for (const Shot& s : Shots()) {
    const std::string recorded = ReadFile(out / (s.name + ".png"));
    EXPECT_FALSE(recorded.empty());
    EXPECT_TRUE(recorded == ReadFile(out / (s.name + ".replay.png")))
        << s.name << " differs in the replay";
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, DemoSession, ::testing::Values("linux", "android"),
                         [](const auto& info) { return info.param; });

}  // namespace
