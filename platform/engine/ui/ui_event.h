// A UI event: a list of listeners called in the order they were added. A listener may carry a
// key (an opaque share) that lets a caller find it again, as script faces do to remove a script
// function. Listeners added or removed during an invocation take effect from the next one.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace engine {
namespace UI {

template <class... A>
class Event {
 public:
  using Fn = std::function<void(A...)>;
  struct Listener {
    int id;
    Fn fn;
    std::shared_ptr<void> key;
  };

  int AddListener(Fn fn, std::shared_ptr<void> key = nullptr) {
    listeners_.push_back({nextId_, std::move(fn), std::move(key)});
    return nextId_++;
  }
  void RemoveListener(int id) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [id](const Listener& l) { return l.id == id; });
    if (it != listeners_.end()) listeners_.erase(it);
  }
  // Removes the first listener whose key satisfies pred.
  template <class Pred>
  bool RemoveFirstIf(Pred pred) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [&](const Listener& l) { return l.key && pred(l.key.get()); });
    if (it == listeners_.end()) return false;
    listeners_.erase(it);
    return true;
  }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }

  void Invoke(A... args) {
    const std::vector<Listener> copy = listeners_;
    for (const Listener& l : copy)
      if (l.fn) l.fn(args...);
  }

 private:
  std::vector<Listener> listeners_;
  int nextId_ = 1;
};

}  // namespace UI
}  // namespace engine
