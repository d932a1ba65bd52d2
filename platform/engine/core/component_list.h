// The components of a scene object, [0] its transform, in the order they were added.
//
// Most scene objects have their transform alone, so the first component lives in the list itself
// and only a second one puts the list on the heap; the list is no larger than a std::vector.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace engine {

class Component;

class ComponentList {
 public:
  using value_type = std::unique_ptr<Component>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  ComponentList() = default;
  ComponentList(const ComponentList&) = delete;
  ComponentList& operator=(const ComponentList&) = delete;
  ~ComponentList() {
    while (size_ != 0) pop_back();
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }
  value_type& operator[](size_t i) { return data()[i]; }
  const value_type& operator[](size_t i) const { return data()[i]; }
  value_type& front() { return data()[0]; }
  value_type& back() { return data()[size_ - 1]; }

  void push_back(value_type c) {
    if (size_ == Capacity()) Grow();
    data()[size_++] = std::move(c);
  }
  // The component is out of the list before it is destroyed.
  void pop_back() { value_type last = std::move(data()[--size_]); }
  iterator erase(iterator it) {
    value_type gone = std::move(*it);
    for (iterator next = it + 1; next != end(); ++next) *(next - 1) = std::move(*next);
    --size_;
    return it;
  }

 private:
  value_type* data() { return heap_ ? heap_.get() : &first_; }
  const value_type* data() const { return heap_ ? heap_.get() : &first_; }
  uint32_t Capacity() const { return heap_ ? capacity_ : 1; }
  void Grow() {
    const uint32_t capacity = Capacity() * 2;
    auto grown = std::make_unique<value_type[]>(capacity);
    for (uint32_t i = 0; i < size_; ++i) grown[i] = std::move(data()[i]);
    heap_ = std::move(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<value_type[]> heap_;  // null while the first component is all there is
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;  // of heap_
  value_type first_;
};

}  // namespace engine
