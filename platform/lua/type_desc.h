// The Lua-side type of a C++ parameter or result, as the listing and the editor annotations
// show it. Derived from the same types the conversions use, so a registration carries its
// signature without a second description. A Stack specialisation may name its Lua type with
// `static constexpr const char* kLuaType` or its object class with `using LuaObjectType = T`.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/lua/class_info.h"
#include "platform/lua/stack.h"

namespace lua::detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Inner = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
  using Inner = T;
};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V>
struct IsMap<std::map<K, V>> : std::true_type {
  using Key = K;
  using Mapped = V;
};
template <class K, class V>
struct IsMap<std::unordered_map<K, V>> : IsMap<std::map<K, V>> {};
template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

std::string TypeDescText(const TypeDesc& d);  // without class resolution (map keys and values)

template <class T>
TypeDesc DescribeType() {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_void_v<D> || std::is_same_v<D, std::nullptr_t> ||
                std::is_same_v<D, std::monostate>) {
    return {"nil"};
  } else if constexpr (std::is_same_v<D, bool>) {
    return {"boolean"};
  } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
    return {"integer"};
  } else if constexpr (std::is_floating_point_v<D>) {
    return {"number"};
  } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view> ||
                       std::is_same_v<D, const char*> || std::is_same_v<D, char*> ||
                       std::is_same_v<D, ByteBuffer> || std::is_same_v<D, std::vector<uint8_t>> ||
                       std::is_array_v<std::remove_reference_t<T>>) {
    return {"string"};
  } else if constexpr (std::is_same_v<D, Function>) {
    return {"function"};
  } else if constexpr (std::is_same_v<D, Table>) {
    return {"table"};
  } else if constexpr (std::is_same_v<D, Value> || std::is_same_v<D, Ref>) {
    return {"any"};
  } else if constexpr (IsOptional<D>::value) {
    TypeDesc d = DescribeType<typename IsOptional<D>::Inner>();
    d.optional = true;
    return d;
  } else if constexpr (IsVector<D>::value) {
    TypeDesc d = DescribeType<typename IsVector<D>::Inner>();
    d.suffix += "[]";
    return d;
  } else if constexpr (IsMap<D>::value) {
    return TypeDesc("table<" + TypeDescText(DescribeType<typename IsMap<D>::Key>()) + ", " +
                    TypeDescText(DescribeType<typename IsMap<D>::Mapped>()) + ">");
  } else if constexpr (ValueType<D>) {
    return TypeDesc(ValueKindName(ValueTypeOf<D>::kind));
  } else if constexpr (requires { Stack<D>::kLuaType; }) {
    return TypeDesc(Stack<D>::kLuaType);
  } else if constexpr (requires { typename Stack<D>::LuaObjectType; }) {
    return TypeDesc::OfClass(TypeKeyOf<typename Stack<D>::LuaObjectType>());
  } else if constexpr (IsSharedPtr<D>::value) {
    return TypeDesc::OfClass(TypeKeyOf<typename D::element_type>());
  } else if constexpr (std::is_pointer_v<D>) {
    return TypeDesc::OfClass(TypeKeyOf<std::remove_pointer_t<D>>());
  } else if constexpr (std::is_class_v<D>) {
    return TypeDesc::OfClass(TypeKeyOf<D>());
  } else {
    return {"any"};
  }
}

template <class... T>
std::vector<TypeDesc> DescribeTuple(std::tuple<T...>*) {
  return {DescribeType<T>()...};
}

// Results of a callable returning R: none for void, one per element of a tuple.
template <class R>
std::vector<TypeDesc> DescribeResults() {
  using D = std::remove_cvref_t<R>;
  if constexpr (std::is_void_v<D>) {
    return {};
  } else if constexpr (IsTuple<D>::value) {
    return DescribeTuple(static_cast<D*>(nullptr));
  } else {
    return {DescribeType<R>()};
  }
}

// Parameters as Lua sees them: those that take no Lua argument (the calling thread) are left out.
template <class... A>
std::vector<TypeDesc> DescribeParams() {
  std::vector<TypeDesc> out;
  (
      [&out] {
        using D = std::remove_cvref_t<A>;
        if constexpr (!std::is_same_v<D, lua_State*>) out.push_back(DescribeType<A>());
      }(),
      ...);
  return out;
}

}  // namespace lua::detail
