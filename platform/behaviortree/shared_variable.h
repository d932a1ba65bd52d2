// Shared variables: named values a tree holds for its tasks. Each kind keeps its value in
// `mValue`; GetValue and SetValue pass it as std::any, and SetValue throws InvalidCast for a
// value of another kind (an empty std::any sets the kind's null or zero). Numbers convert
// between int, float and double.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/engine/base/invalid_cast.h"
#include "platform/engine/core/object.h"

namespace bt {

using engine::InvalidCast;

class SharedVariable {
 public:
  virtual ~SharedVariable() = default;
  virtual std::string_view TypeName() const = 0;
  virtual std::any GetValue() const = 0;
  virtual void SetValue(const std::any& value) = 0;
  virtual std::string ToString() const = 0;
  // The value written in a tree asset; false when it does not fit the kind.
  virtual bool SetFromJson(const nlohmann::json& value);

  std::string name;
};

using SharedVariablePtr = std::shared_ptr<SharedVariable>;

template <class T>
class SharedValue : public SharedVariable {
 public:
  SharedValue() = default;
  explicit SharedValue(T v) : mValue(std::move(v)) {}
  const T& Value() const { return mValue; }
  void SetValueOf(T v) { mValue = std::move(v); }
  std::any GetValue() const override { return mValue; }

 protected:
  T mValue{};
};

class SharedInt : public SharedValue<int> {
 public:
  using SharedValue::SharedValue;
  std::string_view TypeName() const override { return "SharedInt"; }
  void SetValue(const std::any& value) override;
  std::string ToString() const override { return std::to_string(mValue); }
  bool SetFromJson(const nlohmann::json& value) override;
};

class SharedFloat : public SharedValue<float> {
 public:
  using SharedValue::SharedValue;
  std::string_view TypeName() const override { return "SharedFloat"; }
  void SetValue(const std::any& value) override;
  std::string ToString() const override;
  bool SetFromJson(const nlohmann::json& value) override;
};

class SharedBool : public SharedValue<bool> {
 public:
  using SharedValue::SharedValue;
  std::string_view TypeName() const override { return "SharedBool"; }
  void SetValue(const std::any& value) override;
  std::string ToString() const override { return mValue ? "True" : "False"; }
  bool SetFromJson(const nlohmann::json& value) override;
};

class SharedString : public SharedValue<std::string> {
 public:
  using SharedValue::SharedValue;
  std::string_view TypeName() const override { return "SharedString"; }
  void SetValue(const std::any& value) override;
  std::string ToString() const override { return mValue; }
  bool SetFromJson(const nlohmann::json& value) override;
};

// A scene object or asset, held by handle: it reads as null once the object is destroyed.
class SharedObject : public SharedValue<engine::ObjectHandle> {
 public:
  using SharedValue::SharedValue;
  std::string_view TypeName() const override { return "SharedObject"; }
  void SetValue(const std::any& value) override;
  std::string ToString() const override;
};

// Kinds by type name, for tree assets: the built-in ones and those registered by others.
using SharedVariableFactory = std::function<SharedVariablePtr()>;
void RegisterSharedVariableType(std::string typeName, SharedVariableFactory factory);
SharedVariablePtr CreateSharedVariable(std::string_view typeName);

// The name of the value's kind in std::any, for messages.
std::string AnyTypeName(const std::any& value);

}  // namespace bt
