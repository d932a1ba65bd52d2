// The profiler as a game developer uses it: `apphost lua --profile / --stats / --profile-frames`
// on a small game, and the trace read back as a trace viewer reads it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/http_server.h"
#include "tests/support/run_apphost.h"
#include "tests/support/temp_dir.h"

namespace apphost_test {
namespace {

using Result = ApphostResult;

// A small game: a behaviour's update, two UpdateBeat handlers (one with a sample of its own,
// one that raises inside an open sample), a falling ball for the physics step, a canvas image.
// Line numbers matter: the trace names callbacks by them.
const char* kGame = R"(local spinner = GameObject.New("Spinner")
spinner:Update_Lua(function() local x = 0 for i = 1, 1000 do x = x + i end end)
UpdateBeat:Add(function()
  Profiler.BeginSample("my sample")
  Profiler.BeginSample("my inner sample")
  Profiler.EndSample()
  Profiler.EndSample()
end)
UpdateBeat:Add(function()
  Profiler.BeginSample("left open by an error")
  error("on purpose")
end)
local ground = GameObject.New("Ground")
ground:AddComponent(BoxCollider2D).size = Vector2.New(20, 1)
local ball = GameObject.New("Ball")
ball.transform.position = Vector3.New(0, 3, 0)
ball:AddComponent(CircleCollider2D).radius = 0.5
ball:AddComponent(Rigidbody2D)
local canvas = GameObject.New("Canvas")
canvas:AddComponent(Canvas)
local image = GameObject.New("Image")
image.transform:SetParent(canvas.transform)
image:AddComponent(Image)
Host.Step(0.02, tonumber(HostFrames or 6))
os.exit(0)
)";

struct Trace {
  nlohmann::json json;
  std::map<int, std::vector<std::string>> begun;  // per thread, in order
  std::map<std::string, int> threadOf;            // thread name -> tid
  std::vector<std::string> nesting;               // "outer > inner" of every begin
  int ends = 0;
};

Trace ReadTrace(const fs::path& path) {
  Trace t;
  std::ifstream in(path);
  t.json = nlohmann::json::parse(in);  // throws (and fails the test) when it is no JSON
  std::map<int, std::vector<std::string>> open;
  for (const auto& e : t.json.at("traceEvents")) {
    const std::string ph = e.at("ph");
    const int tid = e.at("tid");
    EXPECT_TRUE(e.contains("pid"));
    if (ph == "B") {
      const std::string name = e.at("name");
      t.nesting.push_back((open[tid].empty() ? "" : open[tid].back() + " > ") + name);
      open[tid].push_back(name);
      t.begun[tid].push_back(name);
    } else if (ph == "E") {
      ++t.ends;
      EXPECT_FALSE(open[tid].empty()) << "an end without a begin on thread " << tid;
      if (!open[tid].empty()) open[tid].pop_back();
    } else if (ph == "M" && e.at("name") == "thread_name") {
      t.threadOf[e.at("args").at("name")] = tid;
    }
  }
  for (const auto& [tid, stack] : open)
    EXPECT_TRUE(stack.empty()) << stack.size() << " scopes left open on thread " << tid;
  return t;
}

size_t Count(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

// The name of a Lua callback as the trace gives it: "<who> (<chunk>:<line>)", the chunk named
// by its path from the game's folder ("game.lua" here, wherever the folder is).
std::string Callback(const std::string& who, int line) {
  return who + " (game.lua:" + std::to_string(line) + ")";
}

bool HasNesting(const Trace& t, const std::string& outer, const std::string& inner) {
  for (const std::string& n : t.nesting)
    if (n == outer + " > " + inner) return true;
  return false;
}

TEST(ApphostProfiler, TraceOfASmallGameNamesCallbacksAndPhases) {
  TempDir dir;
  WriteFile(dir / "game.lua", kGame);
  const fs::path trace = dir / "trace.json";
  Result r = RunApphost("lua " + (dir / "game.lua").string() + " --data " +
                        (dir / "data").string() + " --profile " + trace.string());
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("wrote the trace of 6 frames"), std::string::npos) << r.output;
  Trace t = ReadTrace(trace);
  ASSERT_TRUE(t.threadOf.count("Main")) << r.output;
  const std::vector<std::string>& main = t.begun[t.threadOf["Main"]];
  EXPECT_EQ(Count(main, "Frame"), 6u);
  EXPECT_GE(Count(main, "Physics2D.Step"), 6u);
  EXPECT_TRUE(HasNesting(t, "Physics", "Physics2D.Step"));
  EXPECT_TRUE(HasNesting(t, "Render", "RenderPass.Draw"));
  // The behaviour's callback by its object and source:line, the beat's handlers by event and
  // source:line, the game's samples inside their handler.
  EXPECT_EQ(Count(main, Callback("Spinner", 2)), 6u) << r.output;
  const std::string beat = Callback("UpdateBeat", 3);
  EXPECT_EQ(Count(main, beat), 6u);
  EXPECT_TRUE(HasNesting(t, beat, "my sample"));
  EXPECT_TRUE(HasNesting(t, "my sample", "my inner sample"));
  // The failing handler ran every frame, and its sample ended with it.
  EXPECT_EQ(Count(main, Callback("UpdateBeat", 9)), 6u);
  EXPECT_TRUE(HasNesting(t, Callback("UpdateBeat", 9), "left open by an error"));
  EXPECT_NE(r.output.find("on purpose"), std::string::npos);
  // Counters per frame.
  std::map<std::string, int> counters;
  for (const auto& e : t.json["traceEvents"])
    if (e["ph"] == "C") ++counters[e["name"]];
  for (const char* name : {"Frame time (ms)", "Lua memory (KB)", "Objects alive", "Draw calls",
                           "Bundles loaded", "Requests in flight", "Lua GC (ms, sampled)"})
    EXPECT_EQ(counters[name], 6) << name;
}

TEST(ApphostProfiler, StatsNameTheSlowCallbackFirst) {
  TempDir dir;
  WriteFile(dir / "game.lua", R"(local quick = GameObject.New("Quick")
quick:Update_Lua(function() end)
local slow = GameObject.New("Slow")
slow:Update_Lua(function() local t = os.clock() while os.clock() - t < 0.004 do end end)
UpdateBeat:Add(function() end)
Host.Step(0.02, 10)
os.exit(0)
)");
  Result r = RunApphost("lua " + (dir / "game.lua").string() + " --data " +
                        (dir / "data").string() + " --stats");
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("statistics of 10 frames"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("frame time (ms): min "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("peak Lua memory: "), std::string::npos) << r.output;
  const size_t table = r.output.find("costliest Lua callbacks");
  ASSERT_NE(table, std::string::npos) << r.output;
  std::istringstream lines(r.output.substr(table));
  std::string header, first;
  std::getline(lines, header);
  std::getline(lines, first);
  EXPECT_NE(first.find(Callback("Slow", 4)), std::string::npos) << r.output;
  EXPECT_NE(first.find(" 10 "), std::string::npos) << "ten calls: " << first;
}

// A request to a loopback server: its transfer is an async span on the network thread, begun
// and ended once, beside that thread's own balanced scopes; the main thread hands it over.
TEST(ApphostProfiler, AnHttpTransferShowsOnTheNetworkThread) {
  LoopbackHttpServer server(2);
  server.routes().Get("/score", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("42", "text/plain");
  });
  server.Start();
  TempDir dir;
  WriteFile(dir / "game.lua",
            "local core = require('socket.core')\n"
            "local www = WWW.New('" +
                server.Url("/score") +
                "?player=1')\n"
                "local steps = 0\n"
                "while not www.isDone and steps < 500 do\n"
                "  Host.Step(0.02)\n"
                "  core.sleep(0.01)\n"
                "  steps = steps + 1\n"
                "end\n"
                "print('got ' .. tostring(www.text))\n"
                "Host.Step(0.02)\n"
                "os.exit(0)\n");
  const fs::path trace = dir / "trace.json";
  Result r = RunApphost("lua " + (dir / "game.lua").string() + " --data " +
                        (dir / "data").string() + " --profile " + trace.string());
  ASSERT_EQ(r.code, 0) << r.output;
  ASSERT_NE(r.output.find("got 42"), std::string::npos) << r.output;
  Trace t = ReadTrace(trace);  // balance of begin and end on every thread
  ASSERT_TRUE(t.threadOf.count("Network")) << "no thread named Network";
  const int network = t.threadOf["Network"];
  EXPECT_NE(network, t.threadOf["Main"]);
  EXPECT_GE(Count(t.begun[network], "curl perform"), 1u);
  EXPECT_GE(Count(t.begun[t.threadOf["Main"]], "WebRequests.Poll"), 1u);
  // The transfer, named by its URL without the query.
  const std::string name = "HTTP " + server.Url("/score");
  int begins = 0, ends = 0;
  nlohmann::json id;
  for (const auto& e : t.json["traceEvents"]) {
    if (e.value("name", "") != name) continue;
    EXPECT_EQ(e["tid"], network) << e.dump();
    if (e["ph"] == "b") {
      ++begins;
      id = e["id"];
    } else if (e["ph"] == "e") {
      ++ends;
      EXPECT_EQ(e["id"], id) << e.dump();
    }
  }
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
}

// The automatic collector has no hook: its time is sampled, and the end of every full cycle is
// seen by a finalizer. A game whose every frame collects a heap of 300,000 tables shows the
// collector in the per-frame counter, as 20 cycles in the trace and in the statistics.
TEST(ApphostProfiler, TheCollectorsTimeIsSampledIntoTheTraceAndTheStats) {
  TempDir dir;
  WriteFile(dir / "game.lua", R"(keep = {}
for i = 1, 300000 do keep[i] = {i} end
local collector = GameObject.New("Collector")
collector:Update_Lua(function() collectgarbage("collect") end)
Host.Step(0.02, 20)
os.exit(0)
)");
  const fs::path trace = dir / "trace.json";
  Result r = RunApphost("lua " + (dir / "game.lua").string() + " --data " +
                        (dir / "data").string() + " --profile " + trace.string() + " --stats");
  ASSERT_EQ(r.code, 0) << r.output;
  const size_t line = r.output.find("Lua GC (sampled): about ");
  ASSERT_NE(line, std::string::npos) << r.output;
  const double ms = std::stod(r.output.substr(line + std::strlen("Lua GC (sampled): about ")));
  EXPECT_GT(ms, 0) << r.output;
  const size_t cycles = r.output.find(" full cycles", line);
  ASSERT_NE(cycles, std::string::npos) << r.output;
  const size_t number = r.output.rfind(' ', cycles - 1);
  EXPECT_GE(std::stoi(r.output.substr(number + 1, cycles - number - 1)), 20) << r.output;
  Trace t = ReadTrace(trace);
  int frames = 0, ends = 0;
  double total = 0;
  for (const auto& e : t.json["traceEvents"]) {
    if (e["ph"] == "i" && e["name"] == "Lua GC cycle") {
      ++ends;
      EXPECT_EQ(e["tid"], t.threadOf["Main"]);
    }
    if (e["ph"] != "C" || e["name"] != "Lua GC (ms, sampled)") continue;
    ++frames;
    total += e["args"]["value"].get<double>();
  }
  EXPECT_EQ(frames, 20);
  EXPECT_GT(total, 0);
  EXPECT_GE(ends, 20);
}

TEST(ApphostProfiler, FrameWindowLimitsTheTrace) {
  TempDir dir;
  WriteFile(dir / "game.lua", kGame);
  const fs::path trace = dir / "trace.json";
  Result r =
      RunApphost("lua " + (dir / "game.lua").string() + " --data " + (dir / "data").string() +
                 " --profile " + trace.string() + " --profile-frames 3:4 --stats");
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("statistics of 2 frames"), std::string::npos) << r.output;
  Trace t = ReadTrace(trace);
  EXPECT_EQ(Count(t.begun[t.threadOf["Main"]], "Frame"), 2u);
}

TEST(ApphostProfiler, BadProfileOptionsAreRefused) {
  TempDir dir;
  WriteFile(dir / "game.lua", "os.exit(0)");
  struct Case {
    std::string args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"--profile-frames 5:2 --stats", "--profile-frames must be A:B"},
      {"--profile-frames 0:2 --stats", "--profile-frames must be A:B"},
      {"--profile-frames x --stats", "--profile-frames must be A:B"},
      {"--profile-frames 1:2", "--profile-frames needs --profile"},
      {"--profile " + (dir / "missing" / "t.json").string(), "cannot write"},
  };
  for (const Case& c : cases) {
    Result r = RunApphost("lua " + (dir / "game.lua").string() + " --data " +
                          (dir / "data").string() + " " + c.args);
    EXPECT_EQ(r.code, 2) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
}

}  // namespace
}  // namespace apphost_test
