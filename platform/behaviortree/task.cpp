/*
 * Turns child results into a parent's status for the composite and decorator tasks, and gives the
 * base task its field and status defaults. The tree passes itself to Tick, and a parent runs its
 * children by position through RunAt, stepping over whole subtrees with SubtreeEnd. OnStart has to
 * come before the first Tick of a run, since it resets any cursor, result list or run count kept
 * from tick to tick.
 */
#include "platform/behaviortree/task.h"

#include <nlohmann/json.hpp>

#include "platform/behaviortree/behavior_tree.h"
#include "platform/engine/core/game_object.h"

namespace bt {
namespace {

bool Decides(TaskStatus s) {
  return s != TaskStatus::Running;
}

}  // namespace

bool Task::SetField(std::string_view name, const nlohmann::json& value) {
  if (name == "friendlyName" && value.is_string()) {
    friendlyName = value.get<std::string>();
    return true;
  }
  return false;
}

bool Task::SetSharedField(std::string_view, SharedVariablePtr) {
  return false;
}

engine::GameObject* Task::OwnerGameObject() const {
  return owner_ ? owner_->gameObject() : nullptr;
}

engine::Transform* Task::OwnerTransform() const {
  return owner_ ? owner_->transform() : nullptr;
}

TaskStatus Task::status() const {
  return owner_ ? owner_->StatusAt(id) : status_;
}

bool Task::isRunning() const {
  return owner_ ? owner_->RunningAt(id) : running_;
}

TaskStatus Task::Tick(BehaviorTree&) {
  return OnUpdate();
}

TaskStatus Sequence::Tick(BehaviorTree& tree) {
  const uint32_t end = tree.SubtreeEnd(static_cast<uint32_t>(id));
  // Starts at the stored child_, so a Running child is resumed at the next tick without rerunning
  // the ones before it. With subtrees 1-3 and 4-5 under position 0, child_ goes 1, 4, 6 and stops
  // at the end, 6.
  for (; child_ < end; child_ = tree.SubtreeEnd(child_)) {
    const TaskStatus s = tree.RunAt(child_);
    if (s == TaskStatus::Running) return s;
    if (s != TaskStatus::Success) return TaskStatus::Failure;
  }
  return TaskStatus::Success;
}

TaskStatus Selector::Tick(BehaviorTree& tree) {
  const uint32_t end = tree.SubtreeEnd(static_cast<uint32_t>(id));
  for (; child_ < end; child_ = tree.SubtreeEnd(child_)) {
    const TaskStatus s = tree.RunAt(child_);
    if (s == TaskStatus::Running || s == TaskStatus::Success) return s;
  }
  return TaskStatus::Failure;
}

void Parallel::OnStart() {
  results_.assign(children_.size(), TaskStatus::Running);
}

TaskStatus Parallel::Tick(BehaviorTree& tree) {
  bool running = false;
  const auto first = static_cast<uint32_t>(id) + 1;
  const uint32_t end = tree.SubtreeEnd(static_cast<uint32_t>(id));
  size_t i = 0;
  for (uint32_t c = first; c < end && i < results_.size(); c = tree.SubtreeEnd(c), ++i) {
    // A child that has succeeded stays decided for this run; running it again would start it
    // afresh.
    if (Decides(results_[i])) continue;
    results_[i] = tree.RunAt(c);
    if (results_[i] == TaskStatus::Running) {
      running = true;
    } else if (results_[i] != TaskStatus::Success) {
      for (uint32_t other = first; other < end; other = tree.SubtreeEnd(other)) tree.AbortAt(other);
      return TaskStatus::Failure;
    }
  }
  return running ? TaskStatus::Running : TaskStatus::Success;
}

TaskStatus Inverter::Tick(BehaviorTree& tree) {
  // Without a child, id + 1 would be another task's position or past the end.
  if (children_.empty()) return TaskStatus::Inactive;
  const TaskStatus s = tree.RunAt(static_cast<uint32_t>(id) + 1);
  if (s == TaskStatus::Success) return TaskStatus::Failure;
  if (s == TaskStatus::Failure) return TaskStatus::Success;
  return s;
}

bool Repeater::SetField(std::string_view name, const nlohmann::json& value) {
  if (name == "count" && value.is_number_integer()) {
    count = value.get<int>();
    return true;
  }
  if (name == "repeatForever" && value.is_boolean()) {
    repeatForever = value.get<bool>();
    return true;
  }
  if (name == "endOnFailure" && value.is_boolean()) {
    endOnFailure = value.get<bool>();
    return true;
  }
  return Decorator::SetField(name, value);
}

TaskStatus Repeater::Tick(BehaviorTree& tree) {
  if (children_.empty()) return TaskStatus::Inactive;
  const TaskStatus s = tree.RunAt(static_cast<uint32_t>(id) + 1);
  if (s == TaskStatus::Running) return s;
  ++runs_;
  if (endOnFailure && s == TaskStatus::Failure) return s;
  // Tested after a finished run, so a count of 0 still runs the child once. With count 3, the
  // first two successful runs give Running and the third gives Success.
  if (!repeatForever && runs_ >= count) return s;
  return TaskStatus::Running;  // the child starts its next run at the next tick
}

}  // namespace bt
