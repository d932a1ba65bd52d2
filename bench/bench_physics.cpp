// Moving physics with a Lua handler per body, against the physics library driven directly with
// the same bodies, steps and iterations, calling the same Lua function from its own contact
// detection:
//   physics2d_moving_1k  1,000 boxes falling onto a ground for 600 steps of 1/60 s, each with a
//                        Lua collision-enter slot, against Box2D with a contact listener whose
//                        BeginContact calls the function for each body side (bound 1.1);
//   physics3d_moving_1k  the same with Bullet, against a loop that diffs the touching manifold
//                        pairs after each step and calls the function for each new one (bound
//                        1.15).
// Both sides print how many enters their handlers saw, so a difference in work shows.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <memory>
#include <unordered_set>
#include <vector>

#include "bench/bench_report.h"
#include "host/extends/extends_lua.h"
#include "host/extends/game_object_ext.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/time.h"
#include "platform/engine/physics/physics2d.h"
#include "platform/engine/physics/physics3d.h"
#include "platform/lua/state.h"

namespace {

// Times the same falling-box scene through the engine and through Box2D or Bullet directly, with
// one Lua counting function as the contact handler on both sides. Each benchmark iteration builds
// a fresh scene with the timer paused, times only the stepping loop, then stores the handler's
// count in gEnters and tears the scene down untimed. X and Y give both sides the same start
// positions, and Counter owns the Lua state. main registers the pairs, runs them, and only then
// prints the counts and ratios, since both are filled in by the run.
constexpr int kBodies = 1000, kSteps = 600, kPerRow = 50;
constexpr float kStep = 1.0f / 60;

// Centres the row roughly on zero: column 0 is at -31.25 and column 49 at 61.25 - 31.25 = 30. The
// plain sides' unit-wide boxes therefore start 0.25 apart, not touching.
float X(int i) {
  return static_cast<float>(i % kPerRow) * 1.25f - kPerRow * 0.625f;
}
// Integer division picks the row, so boxes 0 to 49 start at height 2 and the last row, 19, at 2 +
// 23.75 = 25.75.
float Y(int i) {
  return 2.0f + static_cast<float>(i / kPerRow) * 1.25f;
}

// The handler both sides call: counts its calls.
struct Counter {
  lua::State state;
  int function = LUA_NOREF;
  Counter() {
    // The chunk sets the global count to zero and leaves the handler on the stack, where luaL_ref
    // below pops it into the registry. The registry reference keeps it from being collected.
    luaL_dostring(state.L(), "enters = 0 return function(c) enters = enters + 1 end");
    function = luaL_ref(state.L(), LUA_REGISTRYINDEX);
  }
  lua::Function Function() {
    lua_rawgeti(state.L(), LUA_REGISTRYINDEX, function);
    lua::Function f = lua::Function::FromStack(state.L(), -1);
    lua_pop(state.L(), 1);
    return f;
  }
  // Goes through the registry on each call, as the plain sides hold no lua::Function. A failed
  // call leaves one error message, which is popped so that the stack stays level over many
  // contacts; such a call is not reported.
  void Call(int body) {
    lua_State* L = state.L();
    lua_rawgeti(L, LUA_REGISTRYINDEX, function);
    lua_pushinteger(L, body);
    if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
  }
  long Enters() {
    lua_getglobal(state.L(), "enters");
    const long n = static_cast<long>(lua_tointeger(state.L(), -1));
    lua_pop(state.L(), 1);
    return n;
  }
};

// Index 0 is the engine in 2D, 1 plain Box2D, 2 the engine in 3D, 3 plain Bullet; the report in
// main reads them in this order. Each iteration overwrites its slot, and a benchmark that did not
// run leaves 0.
long gEnters[4];  // per side and dimension, as last seen

void BM_Engine2D(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    {
      engine::Engine engine;
      Counter counter;
      Extends::RegisterExtendsTypes(counter.state);
      engine::Time::set_fixedDeltaTime(kStep);
      auto* ground = engine::GameObject::Create("ground");
      // The width is 50 * 1.25 + 10 = 72.5, so the ground reaches 36.25 to each side, past the
      // outermost columns.
      ground->AddComponent<engine::BoxCollider2D>()->set_size({kPerRow * 1.25f + 10, 1});
      for (int i = 0; i < kBodies; ++i) {
        auto* go = engine::GameObject::Create("box");
        go->transform()->set_position({X(i), Y(i), 0});
        go->AddComponent<engine::BoxCollider2D>();
        go->AddComponent<engine::Rigidbody2D>();
        // Every body's slot gets the same Lua function, so all enters add up in one global.
        Extends::GameObjectExt::getCollision2DExt(go)->mOnCollisionEnter2D_Lua = counter.Function();
      }
      st.ResumeTiming();
      for (int s = 0; s < kSteps; ++s) engine.Tick(engine::Time::fixedDeltaTime());
      st.PauseTiming();
      // Read while the timer is paused and before the block ends, because the Lua state goes away
      // with counter. Closing the block here also keeps the scene's destruction out of the time.
      gEnters[0] = counter.Enters();
    }
    st.ResumeTiming();
  }
}

void BM_Plain2D(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    {
      Counter counter;
      b2World world(b2Vec2(0, -9.81f));
      struct Listener : b2ContactListener {
        Counter* counter;
        // Box2D calls this from inside Step, so the Lua calls fall in the timed part. A contact
        // between two boxes counts twice, one between a box and the static ground once.
        void BeginContact(b2Contact* c) override {
          for (b2Body* b : {c->GetFixtureA()->GetBody(), c->GetFixtureB()->GetBody()})
            if (b->GetType() == b2_dynamicBody)
              counter->Call(static_cast<int>(b->GetUserData().pointer));
        }
      } listener;
      // The pointer has no initial value, so it must be set before the first Step can report a
      // contact.
      listener.counter = &counter;
      world.SetContactListener(&listener);
      b2BodyDef groundDef;
      b2Body* ground = world.CreateBody(&groundDef);
      b2PolygonShape groundShape;
      // SetAsBox takes half extents: 36.25 by 0.5 gives the same 72.5 by 1 ground as the engine
      // side.
      groundShape.SetAsBox((kPerRow * 1.25f + 10) / 2, 0.5f);
      b2FixtureDef gfd;
      gfd.shape = &groundShape;
      gfd.density = 1;
      gfd.friction = 0.4f;
      ground->CreateFixture(&gfd);
      b2PolygonShape box;
      box.SetAsBox(0.5f, 0.5f);
      for (int i = 0; i < kBodies; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(X(i), Y(i));
        def.userData.pointer = static_cast<uintptr_t>(i + 1);
        b2FixtureDef fd;
        // One shape can serve all the boxes because CreateFixture clones it.
        fd.shape = &box;
        fd.density = 1;
        fd.friction = 0.4f;
        world.CreateBody(&def)->CreateFixture(&fd);
      }
      st.ResumeTiming();
      // 8 velocity and 3 position iterations per step; changing them on this side alone would make
      // the two sides do different work.
      for (int s = 0; s < kSteps; ++s) world.Step(kStep, 8, 3);
      st.PauseTiming();
      gEnters[1] = counter.Enters();
    }
    st.ResumeTiming();
  }
}

void BM_Engine3D(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    {
      engine::Engine engine;
      Counter counter;
      Extends::RegisterExtendsTypes(counter.state);
      engine::Time::set_fixedDeltaTime(kStep);
      auto* ground = engine::GameObject::Create("ground");
      ground->AddComponent<engine::BoxCollider>()->set_size({kPerRow * 1.25f + 10, 1, 10});
      for (int i = 0; i < kBodies; ++i) {
        auto* go = engine::GameObject::Create("box");
        go->transform()->set_position({X(i), Y(i), 0});
        go->AddComponent<engine::BoxCollider>();
        go->AddComponent<engine::Rigidbody>();
        Extends::GameObjectExt::getCollisionExt(go)->mOnCollisionEnter_Lua = counter.Function();
      }
      st.ResumeTiming();
      for (int s = 0; s < kSteps; ++s) engine.Tick(engine::Time::fixedDeltaTime());
      st.PauseTiming();
      gEnters[2] = counter.Enters();
    }
    st.ResumeTiming();
  }
}

// The engine joins two surfaces' materials at each new contact; its default colliders meet at
// friction 0.6 without bounce.
bool DefaultMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                      const btCollisionObjectWrapper*, int, int) {
  cp.m_combinedFriction = 0.6f;
  cp.m_combinedRestitution = 0;
  return true;
}

// Bullet set up as the engine sets it up (a compound per body, bodies kept awake, one step of
// the fixed delta per call, materials joined per contact), so both sides ask the library for
// the same work.
void BM_Plain3D(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    {
      Counter counter;
      btDefaultCollisionConfiguration config;
      btCollisionDispatcher dispatcher(&config);
      btDbvtBroadphase broadphase;
      btSequentialImpulseConstraintSolver solver;
      btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
      world.setGravity(btVector3(0, -9.81f, 0));
      // The callback is global to the process and the benchmarks alternate in it, so the previous
      // one is kept and put back at the end for the engine's next round.
      ContactAddedCallback engineCallback = gContactAddedCallback;
      gContactAddedCallback = DefaultMaterials;
      btBoxShape groundShape(btVector3((kPerRow * 1.25f + 10) / 2, 0.5f, 5));
      btCollisionObject ground;
      ground.setCollisionShape(&groundShape);
      // Bullet calls the contact-added callback only where an object carries this flag; without it
      // DefaultMaterials would not be applied.
      ground.setCollisionFlags(ground.getCollisionFlags() |
                               btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
      world.addCollisionObject(&ground);
      btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
      // Bullet holds plain pointers to shapes and bodies, so these vectors own them for the length
      // of the run. Bodies are declared after compounds and so are destroyed before the shapes
      // they use.
      std::vector<std::unique_ptr<btCompoundShape>> compounds;
      std::vector<std::unique_ptr<btRigidBody>> bodies;
      for (int i = 0; i < kBodies; ++i) {
        auto compound = std::make_unique<btCompoundShape>();
        btTransform local;
        local.setIdentity();
        compound->addChildShape(local, &box);
        btVector3 inertia(0, 0, 0);
        compound->calculateLocalInertia(1, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, compound.get(), inertia);
        info.m_startWorldTransform.setIdentity();
        info.m_startWorldTransform.setOrigin(btVector3(X(i), Y(i), 0));
        auto body = std::make_unique<btRigidBody>(info);
        // Numbering from 1 keeps boxes apart from the ground, whose user index stays at Bullet's
        // default of -1.
        body->setUserIndex(i + 1);
        body->setActivationState(DISABLE_DEACTIVATION);
        body->setCollisionFlags(body->getCollisionFlags() |
                                btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        world.addRigidBody(body.get());
        compounds.push_back(std::move(compound));
        bodies.push_back(std::move(body));
      }
      std::unordered_set<uint64_t> touching, now;
      st.ResumeTiming();
      for (int s = 0; s < kSteps; ++s) {
        // With zero substeps Bullet advances once by exactly kStep, instead of collecting time and
        // interpolating.
        world.stepSimulation(kStep, 0);
        now.clear();
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
          btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
          bool touches = false;
          // A manifold can exist for a pair that is merely close, with no points or with separated
          // ones, so at least one point must be within 0.001 to count as touching.
          for (int k = 0; k < manifold->getNumContacts() && !touches; ++k)
            touches = manifold->getContactPoint(k).getDistance() <= 1e-3f;
          if (!touches) continue;
          const int a = manifold->getBody0()->getUserIndex(),
                    b = manifold->getBody1()->getUserIndex();
          // Ordering the indices gives a pair one key whichever body comes first: 7 and 3 become 3
          // in the high half and 7 in the low. The ground's -1 fills the high half with ones,
          // which no box pair can produce.
          const uint64_t key =
              static_cast<uint64_t>(std::min(a, b)) << 32 | static_cast<uint32_t>(std::max(a, b));
          now.insert(key);
          // Only the previous step's pairs are held here, so a lasting contact is reported once,
          // and a pair that parts and meets again is reported again.
          if (touching.count(key)) continue;
          if (a > 0) counter.Call(a);
          if (b > 0) counter.Call(b);
        }
        // This step's pairs become the ones to compare with next; the old set is cleared at the
        // top of the next step.
        touching.swap(now);
      }
      st.PauseTiming();
      gEnters[3] = counter.Enters();
      // The bodies and the ground are declared after the world and so are destroyed before it;
      // they must leave it first, or it would hold dangling pointers.
      for (auto& body : bodies) world.removeRigidBody(body.get());
      world.removeCollisionObject(&ground);
      gContactAddedCallback = engineCallback;
    }
    st.ResumeTiming();
  }
}

}  // namespace

int main(int argc, char** argv) {
  bench::RegisterRounds({{"BM_Plain2D", &BM_Plain2D, "BM_Engine2D", &BM_Engine2D},
                         {"BM_Plain3D", &BM_Plain3D, "BM_Engine3D", &BM_Engine3D}},
                        3, benchmark::kMillisecond);
  bench::BestTimes times;
  bench::RunBenchmarks(argc, argv, times);
  std::fprintf(stderr,
               "physics: enters seen by the handlers: 2D %ld (plain %ld), 3D %ld (plain %ld)\n",
               gEnters[0], gEnters[1], gEnters[2], gEnters[3]);
  // A ratio is engine time over plain time, so 110 ms against 100 ms prints 1.100. The bound is
  // printed beside it and does not affect the exit code.
  times.PrintRatio("physics2d_moving_1k", "BM_Engine2D", "BM_Plain2D", 1.1);
  times.PrintRatio("physics3d_moving_1k", "BM_Engine3D", "BM_Plain3D", 1.15);
  return 0;
}
