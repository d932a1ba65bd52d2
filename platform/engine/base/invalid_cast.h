// The error of a value read as a type it does not hold (a shared variable, an event parameter):
// a std::bad_cast that says what was asked and what was there.
#pragma once

#include <string>
#include <typeinfo>
#include <utility>

namespace engine {

class InvalidCast : public std::bad_cast {
 public:
  explicit InvalidCast(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace engine
