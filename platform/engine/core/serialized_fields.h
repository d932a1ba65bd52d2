// Serialized fields: what a component type stores in scene data, declared once beside the type.
//
//   void UI::Image::DeclareFields(engine::FieldDeclaration<UI::Image>& d) {
//     d.Asset("sprite", "Sprite", &Image::sprite, &Image::set_sprite)
//      .Value("color", &Image::color, &Image::set_color);
//   }
//   engine::SerializedTypes::Declare<UI::Image>("Image");   // once, at start-up
//
// The one declaration serves the scene data reader (names, kinds, setters), Object.Instantiate
// (copying a component field by field, re-pointing references into the copy) and anything else
// that edits components by field name. A field holds a FieldValue: a small variant of the
// scalar kinds, references to scene objects or components, assets, and lists of them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "platform/engine/base/color.h"
#include "platform/engine/base/math.h"
#include "platform/engine/core/component.h"
#include "platform/engine/core/enum_names.h"
#include "platform/engine/core/object.h"
#include "platform/engine/core/persistent_call.h"

namespace engine {

class GameObject;

enum class FieldKind : uint8_t {
  Bool,
  Int,
  Float,
  String,
  Vector2,
  Vector3,
  Vector4,
  Color,
  Rect,
  ObjectRef,  // a scene object or component (by handle; null when unset)
  Asset,      // an asset (texture, sprite, atlas, text asset, prefab)
  IntList,
  FloatList,
  StringList,
  ObjectRefList,
  AssetList,
  CallList,    // persistent calls (persistent_call.h)
  RecordList,  // a list of small records, each a set of named fields of the kinds above
};

std::string_view FieldKindName(FieldKind kind);

struct FieldRecord;
using FieldRecords = std::vector<FieldRecord>;

using FieldValue =
    std::variant<bool, int64_t, double, std::string, Vector2, Vector3, Vector4, Color, Rect,
                 ObjectHandle, AssetPtr, std::vector<int64_t>, std::vector<double>,
                 std::vector<std::string>, std::vector<ObjectHandle>, std::vector<AssetPtr>,
                 PersistentCallList, std::shared_ptr<const FieldRecords>>;

// One record of a RecordList field: the values it sets, by field name (fields left out keep
// the item's defaults).
struct FieldRecord {
  std::vector<std::pair<std::string, FieldValue>> values;
  const FieldValue* Find(std::string_view name) const {
    for (const auto& [n, v] : values)
      if (n == name) return &v;
    return nullptr;
  }
};

struct FieldInfo {
  std::string name;
  FieldKind kind;
  // ObjectRef: the engine type name the target must have ("GameObject", "Transform", a
  // component type, or empty for any). Asset: the asset type name ("Sprite", "Texture2D", ...,
  // or empty for any). CallList: the name of the argument kind its raise passes ("void", "int",
  // ...), which dynamic calls receive.
  std::string targetType;
  // The owner is a component, or a data asset for the fields of data assets.
  std::function<FieldValue(const Object&)> get;
  std::function<void(Object&, const FieldValue&)> set;
  // The declared value's own type where the kind joins several: "int" (32-bit), "long",
  // "enum", "float", "double"; empty otherwise. Writers that go by property type read it.
  std::string_view valueType;
  // RecordList: the fields of each record (name, kind and target type; no accessors).
  std::vector<FieldInfo> recordFields;
  // An enum field (Int, valueType "enum"): its value names, which scene data may write.
  const EnumNames* enumNames = nullptr;
  // A field that is a view of part of another field's state (freezeRotation of constraints):
  // that field's name. Setting one changes what the other reads.
  std::string_view sharesStateWith;
};

// The fields of a RecordList's records.
class RecordShape {
 public:
  explicit RecordShape(std::vector<FieldInfo>& fields) : fields_(fields) {}
  RecordShape& Field(std::string name, FieldKind kind, std::string targetType = {},
                     std::string_view valueType = {}) {
    fields_.push_back({std::move(name),
                       kind,
                       std::move(targetType),
                       nullptr,
                       nullptr,
                       valueType,
                       {},
                       nullptr,
                       {}});
    return *this;
  }

 private:
  std::vector<FieldInfo>& fields_;
};

struct ComponentTypeInfo {
  std::string typeName;
  std::function<Component*(GameObject&)> add;
  std::vector<FieldInfo> fields;

  const FieldInfo* Field(std::string_view name) const;
};

namespace detail {
template <class V>
struct FieldKindOf;
template <>
struct FieldKindOf<bool> {
  static constexpr FieldKind kind = FieldKind::Bool;
  using Stored = bool;
};
template <>
struct FieldKindOf<int> {
  static constexpr FieldKind kind = FieldKind::Int;
  using Stored = int64_t;
};
template <>
struct FieldKindOf<int64_t> {
  static constexpr FieldKind kind = FieldKind::Int;
  using Stored = int64_t;
};
template <>
struct FieldKindOf<float> {
  static constexpr FieldKind kind = FieldKind::Float;
  using Stored = double;
};
template <>
struct FieldKindOf<double> {
  static constexpr FieldKind kind = FieldKind::Float;
  using Stored = double;
};
template <>
struct FieldKindOf<std::string> {
  static constexpr FieldKind kind = FieldKind::String;
  using Stored = std::string;
};
template <>
struct FieldKindOf<Vector2> {
  static constexpr FieldKind kind = FieldKind::Vector2;
  using Stored = Vector2;
};
template <>
struct FieldKindOf<Vector3> {
  static constexpr FieldKind kind = FieldKind::Vector3;
  using Stored = Vector3;
};
template <>
struct FieldKindOf<Vector4> {
  static constexpr FieldKind kind = FieldKind::Vector4;
  using Stored = Vector4;
};
template <>
struct FieldKindOf<Color> {
  static constexpr FieldKind kind = FieldKind::Color;
  using Stored = Color;
};
template <>
struct FieldKindOf<Rect> {
  static constexpr FieldKind kind = FieldKind::Rect;
  using Stored = Rect;
};
template <>
struct FieldKindOf<std::vector<int>> {
  static constexpr FieldKind kind = FieldKind::IntList;
  using Stored = std::vector<int64_t>;
};
template <>
struct FieldKindOf<std::vector<float>> {
  static constexpr FieldKind kind = FieldKind::FloatList;
  using Stored = std::vector<double>;
};
template <>
struct FieldKindOf<std::vector<std::string>> {
  static constexpr FieldKind kind = FieldKind::StringList;
  using Stored = std::vector<std::string>;
};

// The asset as an A, or null. Instantiating sets the same asset types over and over: an exact
// type match skips the hierarchy walk of a dynamic cast.
template <class A>
std::shared_ptr<A> AssetCast(const AssetPtr& asset) {
  if (!asset) return nullptr;
  if (typeid(*asset) == typeid(A)) return std::static_pointer_cast<A>(asset);
  return std::dynamic_pointer_cast<A>(asset);
}

template <class From, class To>
To ConvertList(const From& from) {
  To out;
  out.reserve(from.size());
  for (const auto& v : from) out.push_back(static_cast<typename To::value_type>(v));
  return out;
}
}  // namespace detail

// Builds the field list of one component type. Getters and setters are member functions (or
// callables taking the component) so that fields with side effects go through their setters.
template <class T>
class FieldDeclaration {
 public:
  explicit FieldDeclaration(ComponentTypeInfo& info) : fields_(info.fields) {}
  explicit FieldDeclaration(std::vector<FieldInfo>& fields) : fields_(fields) {}

  // A plain value: bool, int, float, string, vectors, colour, rect, or a list of numbers or
  // strings. Enums travel as Int; their type names its values (enum_names.h).
  template <class G, class S>
  FieldDeclaration& Value(std::string name, G getter, S setter) {
    using Raw = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
    if constexpr (std::is_enum_v<Raw>) {
      static_assert(NamedEnum<Raw>, "an enum stored in scene data declares EnumNamesOf");
      valueType_ = "enum";
      enumNames_ = &EnumNamesOf(Raw{});
    } else if constexpr (std::is_same_v<Raw, int>)
      valueType_ = "int";
    else if constexpr (std::is_same_v<Raw, int64_t>)
      valueType_ = "long";
    else if constexpr (std::is_same_v<Raw, float>)
      valueType_ = "float";
    else if constexpr (std::is_same_v<Raw, double>)
      valueType_ = "double";
    if constexpr (std::is_enum_v<Raw>) {
      Add(
          std::move(name), FieldKind::Int, {},
          [getter](const Object& c) -> FieldValue {
            return static_cast<int64_t>(std::invoke(getter, static_cast<const T&>(c)));
          },
          [setter](Object& c, const FieldValue& v) {
            std::invoke(setter, static_cast<T&>(c), static_cast<Raw>(std::get<int64_t>(v)));
          });
    } else {
      using K = detail::FieldKindOf<Raw>;
      using Stored = typename K::Stored;
      Add(
          std::move(name), K::kind, {},
          [getter](const Object& c) -> FieldValue {
            Raw v = std::invoke(getter, static_cast<const T&>(c));
            if constexpr (std::is_same_v<Raw, Stored>)
              return FieldValue(std::move(v));
            else if constexpr (std::is_arithmetic_v<Raw>)
              return FieldValue(static_cast<Stored>(v));
            else
              return FieldValue(detail::ConvertList<Raw, Stored>(v));
          },
          [setter](Object& c, const FieldValue& v) {
            const Stored& s = std::get<Stored>(v);
            if constexpr (std::is_same_v<Raw, Stored>)
              std::invoke(setter, static_cast<T&>(c), s);
            else if constexpr (std::is_arithmetic_v<Raw>)
              std::invoke(setter, static_cast<T&>(c), static_cast<Raw>(s));
            else
              std::invoke(setter, static_cast<T&>(c), detail::ConvertList<Stored, Raw>(s));
          });
    }
    return *this;
  }

  // A public data member of plain value kind (as Value), read and written directly.
  template <class V>
  FieldDeclaration& Member(std::string name, V T::*member) {
    return Value(
        std::move(name), [member](const T& t) -> V { return t.*member; },
        [member](T& t, V v) { t.*member = std::move(v); });
  }

  // A reference to a scene object or component of the same file, kept as a handle. The getter
  // returns ObjectHandle, the setter takes one.
  template <class G, class S>
  FieldDeclaration& Reference(std::string name, std::string targetType, G getter, S setter) {
    Add(
        std::move(name), FieldKind::ObjectRef, std::move(targetType),
        [getter](const Object& c) -> FieldValue {
          return ObjectHandle(std::invoke(getter, static_cast<const T&>(c)));
        },
        [setter](Object& c, const FieldValue& v) {
          std::invoke(setter, static_cast<T&>(c), std::get<ObjectHandle>(v));
        });
    return *this;
  }
  template <class G, class S>
  FieldDeclaration& ReferenceList(std::string name, std::string targetType, G getter, S setter) {
    Add(
        std::move(name), FieldKind::ObjectRefList, std::move(targetType),
        [getter](const Object& c) -> FieldValue {
          return std::vector<ObjectHandle>(std::invoke(getter, static_cast<const T&>(c)));
        },
        [setter](Object& c, const FieldValue& v) {
          std::invoke(setter, static_cast<T&>(c), std::get<std::vector<ObjectHandle>>(v));
        });
    return *this;
  }

  // A list of records whose fields `shape` declares; the getter returns FieldRecords, the
  // setter takes them (references inside are handles, as for Reference).
  template <class G, class S>
  FieldDeclaration& RecordList(std::string name, const std::function<void(RecordShape&)>& shape,
                               G getter, S setter) {
    Add(
        std::move(name), FieldKind::RecordList, {},
        [getter](const Object& c) -> FieldValue {
          return std::make_shared<const FieldRecords>(
              std::invoke(getter, static_cast<const T&>(c)));
        },
        [setter](Object& c, const FieldValue& v) {
          const auto& records = std::get<std::shared_ptr<const FieldRecords>>(v);
          std::invoke(setter, static_cast<T&>(c), records ? *records : FieldRecords{});
        });
    RecordShape s(fields_.back().recordFields);
    shape(s);
    return *this;
  }

  // An asset of type A (a subclass of Object) held by shared pointer.
  template <class A, class G, class S>
  FieldDeclaration& Asset(std::string name, std::string assetType, G getter, S setter) {
    Add(
        std::move(name), FieldKind::Asset, std::move(assetType),
        [getter](const Object& c) -> FieldValue {
          return AssetPtr(std::invoke(getter, static_cast<const T&>(c)));
        },
        [setter](Object& c, const FieldValue& v) {
          std::invoke(setter, static_cast<T&>(c), detail::AssetCast<A>(std::get<AssetPtr>(v)));
        });
    return *this;
  }
  template <class A, class G, class S>
  FieldDeclaration& AssetList(std::string name, std::string assetType, G getter, S setter) {
    Add(
        std::move(name), FieldKind::AssetList, std::move(assetType),
        [getter](const Object& c) -> FieldValue {
          std::vector<AssetPtr> out;
          for (const auto& a : std::invoke(getter, static_cast<const T&>(c))) out.push_back(a);
          return out;
        },
        [setter](Object& c, const FieldValue& v) {
          std::vector<std::shared_ptr<A>> out;
          for (const auto& a : std::get<std::vector<AssetPtr>>(v))
            out.push_back(detail::AssetCast<A>(a));
          std::invoke(setter, static_cast<T&>(c), std::move(out));
        });
    return *this;
  }

  // The field declared last is a view of part of the state of the field `other`.
  FieldDeclaration& SharesStateWith(std::string_view other) {
    fields_.back().sharesStateWith = other;
    return *this;
  }

  // The fields Base declares, for a type that derives from it and keeps them.
  template <class Base>
  FieldDeclaration& Inherit() {
    static_assert(std::is_base_of_v<Base, T>);
    FieldDeclaration<Base> base(fields_);
    Base::DeclareFields(base);
    return *this;
  }

  // A list of persistent calls whose raise passes an argument of `dynamicKind` (Void when it
  // passes none). The getter returns a PersistentCallList (or a const reference to one).
  template <class G, class S>
  FieldDeclaration& Calls(std::string name, CallArgKind dynamicKind, G getter, S setter) {
    Add(
        std::move(name), FieldKind::CallList, std::string(CallArgKindName(dynamicKind)),
        [getter](const Object& c) -> FieldValue {
          return PersistentCallList(std::invoke(getter, static_cast<const T&>(c)));
        },
        [setter](Object& c, const FieldValue& v) {
          std::invoke(setter, static_cast<T&>(c), std::get<PersistentCallList>(v));
        });
    return *this;
  }

 private:
  void Add(std::string name, FieldKind kind, std::string target,
           std::function<FieldValue(const Object&)> get,
           std::function<void(Object&, const FieldValue&)> set) {
    fields_.push_back({std::move(name),
                       kind,
                       std::move(target),
                       std::move(get),
                       std::move(set),
                       std::exchange(valueType_, {}),
                       {},
                       std::exchange(enumNames_, nullptr),
                       {}});
  }
  std::vector<FieldInfo>& fields_;
  std::string_view valueType_;
  const EnumNames* enumNames_ = nullptr;
};

// The process-wide table of component types that scene data may name.
class SerializedTypes {
 public:
  // Declares T under typeName (its TypeName()) with T::DeclareFields. A second declaration of
  // the same name replaces the first.
  template <class T>
  static void Declare(std::string typeName) {
    ComponentTypeInfo info;
    info.typeName = std::move(typeName);
    if constexpr (std::is_default_constructible_v<T>)
      info.add = [](GameObject& go) -> Component* { return AddDefault<T>(go); };
    FieldDeclaration<T> d(info);
    // A type with nothing to store in scene data (its state is set from scripts) declares none.
    if constexpr (requires(FieldDeclaration<T> & fd) { T::DeclareFields(fd); }) T::DeclareFields(d);
    Add(std::move(info));
  }
  // Properties of a component type that scene data does not add as a component (the transforms,
  // which every object has): editors by field name see them, the scene reader refuses the type.
  template <class T, class Fn>
  static void DeclareProperties(std::string typeName, Fn declare) {
    ComponentTypeInfo info;
    info.typeName = std::move(typeName);
    FieldDeclaration<T> d(info);
    declare(d);
    Add(std::move(info));
  }
  static void Add(ComponentTypeInfo info);
  static const ComponentTypeInfo* Find(std::string_view typeName);
  // Every declared type, by name.
  static std::vector<const ComponentTypeInfo*> All();

 private:
  template <class T>
  static Component* AddDefault(GameObject& go);
};

}  // namespace engine

#include "platform/engine/core/game_object.h"

template <class T>
engine::Component* engine::SerializedTypes::AddDefault(GameObject& go) {
  return go.AddComponent<T>();
}
