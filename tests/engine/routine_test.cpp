// Frame routines driven by a manual clock: when each kind of wait resumes, and that stopping
// a routine in any way destroys its coroutine frames.
#include <gtest/gtest.h>

#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/time.h"
#include "tests/engine/core_test_support.h"

namespace {

using engine::Engine;
using engine::GameObject;
using engine::Routine;
using enginetest::DestroyCounter;
using enginetest::Journal;

// Owns the routines under test and marks each LateUpdate in the journal. The journal pointer must
// be set before the first tick, because LateUpdate uses it unchecked.
class Host : public engine::Behaviour {
 public:
  void LateUpdate() override { journal->Add("late"); }
  Journal* journal = nullptr;
};

// An operation that finishes when the test says so, which lets a test choose the exact frame.
struct Flag : engine::AsyncOperation {
  bool done = false;
  bool isDone() const override { return done; }
};

struct RoutineTest : testing::Test {
  Journal j;
  Engine e;
  Host* host = nullptr;
  int frames = 0;  // coroutine frames destroyed

  void SetUp() override {
    host = GameObject::Create("host")->AddComponent<Host>();
    host->journal = &j;
  }
  // Ticks one frame of dt and returns what was logged, minus the "late" markers unless asked.
  std::string Frame(double dt = 0.25, bool keepLate = false) {
    e.Tick(dt);
    std::string all = j.Take(), out;
    // Splits the journal at spaces. For the last word end is the string's size, so pos moves one
    // past it and the loop stops; an empty journal gives one empty word, which is skipped.
    for (size_t pos = 0; pos <= all.size();) {
      size_t end = all.find(' ', pos);
      if (end == std::string::npos) end = all.size();
      std::string word = all.substr(pos, end - pos);
      if (!word.empty() && (keepLate || word != "late")) out += (out.empty() ? "" : " ") + word;
      pos = end + 1;
    }
    return out;
  }
};

// Logs "start" at once and then one entry per frame, count times. The guard is a local of the
// coroutine, so it adds to *frames whether the body finishes or the suspended frame is destroyed.
Routine Ticker(Journal* j, int* frames, int count) {
  DestroyCounter guard(frames);
  j->Add("start");
  for (int i = 1; i <= count; ++i) {
    co_await engine::NextFrame{};
    j->Add("f" + std::to_string(engine::Time::frameCount()));
  }
}

TEST_F(RoutineTest, NextFrameRunsOncePerFrameAfterStartingAtOnce) {
  host->StartCoroutine(Ticker(&j, &frames, 2));
  EXPECT_EQ(j.Take(), "start");
  EXPECT_EQ(Frame(), "f1");
  // With a count of 2 the second resume also leaves the loop, so the routine ends inside this
  // frame and not one frame later.
  EXPECT_EQ(Frame(), "f2");
  EXPECT_EQ(frames, 1) << "frame destroyed when the routine ends";
  EXPECT_EQ(e.routineCount(), 0u);
  EXPECT_EQ(Frame(), "");
}

TEST_F(RoutineTest, StartedDuringUpdateResumesNextFrame) {
  struct Starter : engine::Behaviour {
    Journal* j;
    int* frames;
    void Update() override {
      if (engine::Time::frameCount() == 1) StartCoroutine(Ticker(j, frames, 1));
    }
  };
  auto* s = host->gameObject()->AddComponent<Starter>();
  s->j = &j;
  s->frames = &frames;
  // The routine starts inside frame 1's Update, and that same tick must not resume it; otherwise
  // this would read "start f1".
  EXPECT_EQ(Frame(), "start");
  EXPECT_EQ(Frame(), "f2");
}

TEST_F(RoutineTest, WaitForSecondsUsesScaledTimeAndRealtimeDoesNot) {
  // State comes in as parameters, which are copied into the coroutine frame. Captures would stay
  // in the lambda object, which would then have to outlive the routine.
  auto waiter = [](Journal* j, float s, bool real) -> Routine {
    if (real) {
      co_await engine::WaitForSecondsRealtime{s};
    } else {
      co_await engine::WaitForSeconds{s};
    }
    j->Add(std::string(real ? "real" : "scaled") + "@" +
           std::to_string(engine::Time::frameCount()));
  };
  host->StartCoroutine(waiter(&j, 0.5f, false));
  host->StartCoroutine(waiter(&j, 0.5f, true));
  host->StartCoroutine(waiter(&j, 0.0f, false));
  // Each frame of 0.25 now adds 0.125 of scaled time, so the scaled half second is reached in
  // frame 4 (4 * 0.125), while the realtime wait is over in frame 2 (2 * 0.25).
  engine::Time::set_timeScale(0.5f);
  EXPECT_EQ(Frame(), "scaled@1") << "a zero wait still lasts until the next frame";
  EXPECT_EQ(Frame(), "real@2");
  EXPECT_EQ(Frame(), "");
  EXPECT_EQ(Frame(), "scaled@4");
}

TEST_F(RoutineTest, EndOfFrameResumesAfterLateUpdateOfTheSameFrame) {
  auto r = [](Journal* j) -> Routine {
    co_await engine::NextFrame{};
    j->Add("next");
    co_await engine::EndOfFrame{};
    j->Add("end");
    co_await engine::EndOfFrame{};
    j->Add("end2");
  };
  host->StartCoroutine(r(&j));
  // The first EndOfFrame is awaited before LateUpdate and so resumes in the same frame. The second
  // is awaited when that point has already been reached, so it lasts until the end of the next
  // frame.
  EXPECT_EQ(Frame(0.25, true), "next late end");
  EXPECT_EQ(Frame(0.25, true), "late end2");
}

TEST_F(RoutineTest, AsyncOperationResumesInTheFrameAfterItIsDone) {
  auto op = std::make_shared<Flag>();
  auto r = [](Journal* j, std::shared_ptr<Flag> op) -> Routine {
    co_await op;
    j->Add("loaded@" + std::to_string(engine::Time::frameCount()));
    co_await op;  // already done: no wait
    j->Add("again@" + std::to_string(engine::Time::frameCount()));
  };
  host->StartCoroutine(r(&j, op));
  EXPECT_EQ(Frame(), "");
  // Set between two ticks, so frame 2 is the first to see it. The second co_await finds the
  // operation done and goes straight on, which puts both entries in one frame.
  op->done = true;
  EXPECT_EQ(Frame(), "loaded@2 again@2");
}

TEST_F(RoutineTest, NestedRoutineRunsToTheEndBeforeTheOuterContinues) {
  auto inner = [](Journal* j, int* frames) -> Routine {
    DestroyCounter guard(frames);
    j->Add("inner");
    co_await engine::NextFrame{};
    co_await engine::NextFrame{};
    j->Add("inner-done");
  };
  // This lambda captures inner, and the coroutine reads it through the lambda object after
  // suspending. The local variable therefore has to live until the routine has passed its last use
  // of inner.
  auto outer = [inner](Journal* j, int* frames) -> Routine {
    DestroyCounter guard(frames);
    j->Add("outer");
    co_await inner(j, frames);
    j->Add("outer@" + std::to_string(engine::Time::frameCount()));
    co_await inner(j, frames);
  };
  host->StartCoroutine(outer(&j, &frames));
  EXPECT_EQ(j.Take(), "outer inner");
  EXPECT_EQ(Frame(), "");
  // The inner routine's two waits end in frame 2; the outer one continues in that same frame and
  // starts the second inner at once, with no frame lost between them.
  EXPECT_EQ(Frame(), "inner-done outer@2 inner");
  // Only the first inner frame is gone. The outer and the second inner are both still alive, and
  // they make up the total of 3 two frames later.
  EXPECT_EQ(frames, 1);
  Frame();
  EXPECT_EQ(Frame(), "inner-done");
  EXPECT_EQ(frames, 3);
}

TEST_F(RoutineTest, WaitUntilChecksEachFrame) {
  bool go = false;
  auto r = [](Journal* j, bool* go) -> Routine {
    co_await engine::WaitUntil{[go] { return *go; }};
    j->Add("until");
    co_await engine::WaitWhile{[go] { return *go; }};
    j->Add("while");
  };
  host->StartCoroutine(r(&j, &go));
  EXPECT_EQ(Frame(), "");
  go = true;
  EXPECT_EQ(Frame(), "until");
  // The flag is still true, so the WaitWhile keeps waiting; it ends once its condition turns
  // false.
  EXPECT_EQ(Frame(), "");
  go = false;
  EXPECT_EQ(Frame(), "while");
}

// Every way of ending a routine early destroys its frames (nested ones too) and it never
// resumes afterwards.
TEST_F(RoutineTest, StoppingDestroysFrames) {
  auto forever = [](Journal* j, int* frames) -> Routine {
    DestroyCounter guard(frames);
    for (;;) {
      co_await engine::NextFrame{};
      j->Add("tick");
    }
  };
  auto nested = [forever](Journal* j, int* frames) -> Routine {
    DestroyCounter guard(frames);
    co_await forever(j, frames);
  };
  struct Case {
    const char* name;
    std::function<void(Host*, engine::Coroutine)> stop;
    // Coroutine frames expected to be destroyed by the stop: 2 for a nested routine, the outer and
    // the one it awaits. Zero means that the routine must survive, and selects the other branch at
    // the end of the loop.
    int framesPerRoutine;
    bool useNested;
  };
  const Case cases[] = {
      {"StopCoroutine", [](Host* h, engine::Coroutine c) { h->StopCoroutine(c); }, 1, false},
      {"StopAllCoroutines nested", [](Host* h, engine::Coroutine) { h->StopAllCoroutines(); }, 2,
       true},
      {"disable keeps running", [](Host* h, engine::Coroutine) { h->set_enabled(false); }, 0,
       false},
      {"deactivate object", [](Host* h, engine::Coroutine) { h->gameObject()->SetActive(false); },
       2, true},
      {"Destroy behaviour", [](Host* h, engine::Coroutine) { engine::Object::Destroy(h); }, 1,
       false},
      {"DestroyImmediate object",
       [](Host* h, engine::Coroutine) { engine::Object::DestroyImmediate(h->gameObject()); }, 2,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host* h = GameObject::Create(c.name)->AddComponent<Host>();
    h->journal = &j;
    frames = 0;
    engine::Coroutine id =
        h->StartCoroutine(c.useNested ? nested(&j, &frames) : forever(&j, &frames));
    EXPECT_EQ(Frame(), "tick");
    c.stop(h, id);
    Frame();  // a deferred Destroy lands at the end of this frame
    EXPECT_EQ(frames, c.framesPerRoutine);
    if (c.framesPerRoutine) {
      EXPECT_EQ(Frame(), "");
      EXPECT_EQ(e.routineCount(), 0u);
    } else {
      EXPECT_EQ(Frame(), "tick");
      // The surviving routine has to be ended here, or its ticks would show up in the next cases
      // and their routineCount would not reach 0.
      h->StopAllCoroutines();
    }
  }
}

// Ended routines leave holes in their owner's list; stopping by id and counting must see
// through them, and the survivors keep running.
TEST_F(RoutineTest, ManyRoutinesEndingInAnyOrderLeaveTheRestReachable) {
  auto counting = [](int* ticks, int count) -> Routine {
    for (int i = 0; i < count; ++i) {
      co_await engine::NextFrame{};
      ++*ticks;
    }
  };
  int ticks = 0;
  std::vector<engine::Coroutine> ids;
  // Odd indices last one frame and even ones 100, so a single frame ends ten routines spread
  // evenly through the list.
  for (int i = 0; i < 20; ++i)
    ids.push_back(host->StartCoroutine(counting(&ticks, i % 2 ? 1 : 100)));
  EXPECT_EQ(host->runningCoroutineCount(), 20u);
  Frame();  // the ten odd ones end
  EXPECT_EQ(host->runningCoroutineCount(), 10u);
  // Takes the first, the last and two middle survivors, out of order, which leaves 10 - 4 = 6.
  for (int i : {0, 18, 6, 2}) host->StopCoroutine(ids[static_cast<size_t>(i)]);
  EXPECT_EQ(host->runningCoroutineCount(), 6u);
  // Cleared so that the next frame counts exactly one resume for each survivor.
  ticks = 0;
  Frame();
  EXPECT_EQ(ticks, 6);
  host->StopCoroutine(ids[4]);
  host->StopCoroutine(ids[4]);  // twice: nothing more
  // Ids that were stopped or have ended must be ignored and must not hit another routine: three
  // calls remove only one, 6 - 1 = 5.
  host->StopCoroutine(ids[1]);  // already ended
  EXPECT_EQ(host->runningCoroutineCount(), 5u);
  EXPECT_EQ(e.routineCount(), 5u);
  host->StopAllCoroutines();
  EXPECT_EQ(host->runningCoroutineCount(), 0u);
  // Starting once more after everything was stopped shows that the emptied list can be used again.
  ids.push_back(host->StartCoroutine(counting(&ticks, 100)));
  EXPECT_EQ(host->runningCoroutineCount(), 1u);
}

TEST_F(RoutineTest, RoutineMayDestroyItsOwnObject) {
  auto r = [](Journal* j, int* frames, Host* h) -> Routine {
    DestroyCounter guard(frames);
    co_await engine::NextFrame{};
    // This destroys the owner while its routine is executing. The coroutine frame has to stay
    // alive until the next co_await, since the code below still reads j from it.
    engine::Object::DestroyImmediate(h->gameObject());
    j->Add("after-destroy");  // runs on: the frame goes at the next suspension
    co_await engine::NextFrame{};
    j->Add("never");
  };
  host->StartCoroutine(r(&j, &frames, host));
  EXPECT_EQ(Frame(), "after-destroy");
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(Frame(), "");
}

TEST_F(RoutineTest, ExceptionEndsTheWholeRoutine) {
  auto inner = [](int* frames) -> Routine {
    DestroyCounter guard(frames);
    co_await engine::NextFrame{};
    throw std::runtime_error("routine failed");
  };
  auto outer = [inner](Journal* j, int* frames) -> Routine {
    co_await inner(frames);
    j->Add("outer continued");
  };
  engine::ScopedLogCapture log;
  host->StartCoroutine(outer(&j, &frames));
  // The exception does not leave Tick: it is logged, and the outer routine ends without continuing
  // after its co_await.
  EXPECT_EQ(Frame(), "");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "routine failed"));
  // Only the inner routine has a guard, so one is the full count here.
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(e.routineCount(), 0u);
}

// The token is a parameter because parameters are stored in the coroutine frame even if the body
// never runs. A guard inside the body would never be built for an unstarted routine and so could
// not show that its frame was destroyed.
Routine Holding([[maybe_unused]] std::shared_ptr<int> token, Journal* j) {
  j->Add("ran");
  co_await engine::NextFrame{};
}

TEST_F(RoutineTest, CannotStartOnInactiveObject) {
  engine::ScopedLogCapture log;
  host->gameObject()->SetActive(false);
  auto token = std::make_shared<int>(0);
  // The refused start yields a Coroutine that converts to false, and no line of the body runs.
  EXPECT_FALSE(host->StartCoroutine(Holding(token, &j)));
  EXPECT_EQ(token.use_count(), 1) << "the unstarted frame was destroyed";
  EXPECT_EQ(j.Take(), "");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "inactive"));
}

}  // namespace
