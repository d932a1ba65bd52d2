// The names of an enum's values, declared once beside the enum:
//
//   enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };
//   inline constexpr EnumNames kCameraClearFlagsNames{
//       "CameraClearFlags", {{"Skybox", CameraClearFlags::Skybox}, ...}};
//   constexpr const EnumNames& EnumNamesOf(CameraClearFlags) { return kCameraClearFlagsNames; }
//
// (an enum inside a class declares EnumNamesOf as a hidden friend). Scene data reads a field of
// the enum by name, the scene schema and docs list the names, and the script enum table of the
// same name is made from them, so the three never disagree.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>

namespace engine {

struct EnumName {
  std::string_view name;
  int64_t value = 0;
  constexpr EnumName() = default;
  template <class E>
  requires std::is_enum_v<E> || std::is_integral_v<E>
  constexpr EnumName(std::string_view n, E v) : name(n), value(static_cast<int64_t>(v)) {}
};

class EnumNames {
 public:
  static constexpr size_t kMax = 16;
  // `flags`: the values are bits that combine (scene data takes a list of names); a name may
  // also stand for several bits together.
  constexpr EnumNames(std::string_view typeName, std::initializer_list<EnumName> names,
                      bool flags = false)
      : typeName_(typeName), flags_(flags) {
    if (names.size() > kMax) throw "too many enum names";  // stops the constant evaluation
    for (const EnumName& n : names) names_[count_++] = n;
  }

  std::string_view typeName() const { return typeName_; }
  bool flags() const { return flags_; }
  const EnumName* begin() const { return names_.data(); }
  const EnumName* end() const { return names_.data() + count_; }
  size_t size() const { return count_; }

  const EnumName* Find(std::string_view name) const {
    for (const EnumName& n : *this)
      if (n.name == name) return &n;
    return nullptr;
  }
  // The first name of the value, or null.
  const EnumName* Find(int64_t value) const {
    for (const EnumName& n : *this)
      if (n.value == value) return &n;
    return nullptr;
  }
  // Every bit any name stands for.
  int64_t AllBits() const {
    int64_t bits = 0;
    for (const EnumName& n : *this) bits |= n.value;
    return bits;
  }

 private:
  std::string_view typeName_;
  std::array<EnumName, kMax> names_{};
  size_t count_ = 0;
  bool flags_ = false;
};

// Whether E declares its names (an EnumNamesOf found by argument-dependent lookup).
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
  { EnumNamesOf(e) } -> std::same_as<const EnumNames&>;
};

}  // namespace engine
