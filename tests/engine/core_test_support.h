// Shared pieces of the engine core tests: a journal of life-cycle calls and a behaviour that
// writes into it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"

namespace enginetest {

struct Journal {
  std::vector<std::string> lines;
  void Add(std::string s) { lines.push_back(std::move(s)); }
  // Everything since the last Take, space separated.
  std::string Take() {
    std::string out;
    for (auto& l : lines) out += (out.empty() ? "" : " ") + l;
    lines.clear();
    return out;
  }
};

// Logs "<tag>:<Callback>" for each life-cycle call; optional actions run inside Update.
class Probe : public engine::Behaviour {
 public:
  Probe(Journal* journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}
  std::function<void(Probe&)> onUpdate;
  std::function<void(Probe&)> onAwake;

  void Awake() override {
    Log("Awake");
    if (onAwake) onAwake(*this);
  }
  void OnEnable() override { Log("OnEnable"); }
  void Start() override { Log("Start"); }
  void Update() override {
    Log("Update");
    if (onUpdate) onUpdate(*this);
  }
  void OnDisable() override { Log("OnDisable"); }
  void OnDestroy() override { Log("OnDestroy"); }
  void Log(const char* what) { journal_->Add(tag_ + ":" + what); }

 private:
  Journal* journal_;
  std::string tag_;
};

// Counts destructions: placed inside coroutines to see their frames go.
struct DestroyCounter {
  int* count;
  explicit DestroyCounter(int* c) : count(c) {}
  DestroyCounter(const DestroyCounter&) = delete;
  ~DestroyCounter() { ++*count; }
};

}  // namespace enginetest
