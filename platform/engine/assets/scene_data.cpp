/*
 * Turns JSON scene and data asset files into checked engine data, or into one refusal message that
 * names the file, the object path and the fault. One reader walks a file, checks each value
 * against the field tables of its type, and notes ids, references and calls as it meets them. A
 * scene's references and calls are checked after the whole tree is read, because an object may
 * refer to one that comes later. Loading also resolves asset paths, while collecting runs the same
 * checks but gathers the paths instead. Helpers throw on bad input, and the public functions turn
 * that into a null or false result with an error text.
 */
#include "platform/engine/assets/scene_data.h"
#include "platform/engine/assets/engine_types.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "platform/engine/assets/bundle_builder.h"
#include "platform/engine/assets/data_asset.h"
#include "platform/engine/base/closest_name.h"
#include "platform/engine/base/log.h"
#include "platform/engine/base/strings.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/core/transform.h"

namespace engine {
namespace {

using json = nlohmann::json;

// A refusal: the message is complete ("<file>: <object path>: <what>").
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// State for reading a single file. Nothing clears ids, refs or calls, so a second file needs a new
// Reader; otherwise its ids would clash with those of the first.
struct Reader {
  std::string file;
  // Not owned: points at the caller's resolver or a local fallback, which must outlive the read.
  // It stays null in collect mode, where Asset() returns before using it.
  const AssetResolver* resolve = nullptr;
  // False in collect mode: asset fields are checked and their paths gathered, but no asset is
  // loaded and the field value is null.
  bool resolveAssets = true;
  std::vector<std::string>* assetPaths = nullptr;  // collect mode
  // Receives the object count and the resolved assets. Null in collect mode, so each use is
  // guarded.
  SceneData* data = nullptr;
  // Every id of the file: object ids and component ids with their type.
  struct IdInfo {
    // True for an object's id, and then component is null. False for a component's id, and then
    // component is set; TypeOfId relies on this to dereference it.
    bool object = false;
    const ComponentTypeInfo* component = nullptr;
    // Path of the owner, filled in by ClaimId and quoted when a reference turns out to have the
    // wrong type.
    std::string where;
  };
  std::map<int64_t, IdInfo> ids;
  // A reference seen while reading and checked by CheckRefs. The field is held by pointer, so a
  // FieldInfo passed to Ref() must live until the end of the read; the temporary one in Call()
  // goes to Asset() instead.
  struct PendingRef {
    std::string where;
    const FieldInfo* field;
    int64_t id;
  };
  std::vector<PendingRef> refs;
  // A persistent call waiting for CheckCalls, since the type that its method belongs to is known
  // once the target's id has been read.
  struct PendingCall {
    std::string where;
    int64_t target;
    std::string method;
    CallArgKind kind;
    int64_t argument;  // an object argument's id, 0 for none
  };
  std::vector<PendingCall> calls;

  // Prepended to field names in messages: "Text." while a component's fields are read, so a
  // message names the field once ("Shop/Title: Text.fontSize: expected an integer").
  std::string fieldPrefix;
  // The field's name as messages show it. With the prefix "Shop.items[2]." and a field named price
  // it gives "Shop.items[2].price".
  std::string Label(const FieldInfo& f) const { return fieldPrefix + f.name; }

  // The file parsed, or a refusal at "<file>:<line>:<column>: <what the parser expected>".
  json Parse(std::span<const uint8_t> bytes) const {
    try {
      return json::parse(bytes.begin(), bytes.end());
    } catch (const json::parse_error& e) {
      size_t line = 1, column = 1;
      const size_t end = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, bytes.size());
      for (size_t i = 0; i < end; ++i) {
        if (bytes[i] == '\n') {
          ++line;
          column = 1;
        } else {
          ++column;
        }
      }
      // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
      std::string what = e.what();
      // Drops the parser's own prefix with its position, since the message already starts with
      // line and column. If the text has another shape it is kept whole.
      if (size_t at = what.find("column "); at != std::string::npos)
        if (size_t colon = what.find(": ", at); colon != std::string::npos)
          what = what.substr(colon + 2);
      throw Refusal(file + ":" + std::to_string(line) + ":" + std::to_string(column) +
                    ": not valid JSON: " + what);
    }
  }

  // " (did you mean \"X\"?)" for the known name closest to `name`, or "".
  static std::string Suggest(std::string_view name, const std::vector<std::string>& known) {
    // A match that ignores case wins over the closest spelling, so "text" suggests "Text" even if
    // another known name is as near. ClosestName is asked when there is no such match and may
    // itself give nothing, which leaves the message without a hint.
    std::string near;
    for (const std::string& k : known)  // a name that differs only in case is the likeliest
      if (ToLowerAscii(k) == ToLowerAscii(name)) near = k;
    if (near.empty()) near = ClosestName(name, known);
    return near.empty() ? std::string() : " (did you mean \"" + near + "\"?)";
  }
  static std::vector<std::string> FieldNames(const std::vector<FieldInfo>& fields) {
    std::vector<std::string> out;
    for (const auto& f : fields) out.push_back(f.name);
    return out;
  }

  // Throws instead of returning, which abandons the whole read at the first fault. Being noreturn
  // lets functions with a result, such as EnumValue, end in a Fail call. An empty `where` stands
  // for the file itself and is shown as "(file)".
  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw Refusal(file + ": " + (where.empty() ? std::string("(file)") : where) + ": " + what);
  }

  static const char* JsonTypeName(const json& v) { return v.type_name(); }
  // A value as the message shows it: short ones in full, long ones by their JSON type.
  static std::string Shown(const json& v) {
    // The limit applies to the compact dump: 40 bytes are still quoted, 41 are replaced by a type
    // name such as "array".
    std::string text = v.dump();
    return text.size() <= 40 ? text : std::string(v.type_name());
  }

  // "#rrggbb" or "#rrggbbaa", as rich text writes colours.
  static bool ParseHexColor(const std::string& s, Color* out) {
    // The two lengths are '#' plus three or four pairs of digits. A false result leaves *out as it
    // was.
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    float c[4] = {0, 0, 0, 1};
    // i steps over digit pairs from just after the '#', and k over the channels. "#ff8000" gives
    // 255, 128 and 0, so 1.0, about 0.502 and 0.0, while alpha keeps its initial 1.
    for (size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
      int byte = 0;
      for (size_t j = i; j < i + 2; ++j) {
        const char h = s[j];
        int d;
        if (h >= '0' && h <= '9')
          d = h - '0';
        else if (h >= 'a' && h <= 'f')
          d = h - 'a' + 10;
        else if (h >= 'A' && h <= 'F')
          d = h - 'A' + 10;
        else
          return false;
        byte = byte * 16 + d;
      }
      c[k] = byte / 255.0f;
    }
    *out = Color(c[0], c[1], c[2], c[3]);
    return true;
  }

  // Accepts integers as well as fractions, so 1 and 1.0 are both fine. The result has float
  // precision, also for fields that later store it as a double.
  float Number(const json& v, const std::string& where, const std::string& what) const {
    if (!v.is_number()) Fail(where, what + ": expected a number, got " + JsonTypeName(v));
    return v.get<float>();
  }
  // Reads an array of minCount to N numbers into a fixed array. Callers that leave minCount out
  // demand exactly N; the colour case passes 3 with N = 4, so [1, 0, 0] becomes 1, 0, 0, 1.
  template <size_t N>
  std::array<float, N> Numbers(const json& v, const std::string& where, const std::string& what,
                               size_t minCount = N) const {
    if (!v.is_array() || v.size() < minCount || v.size() > N)
      Fail(where, what + ": expected an array of " +
                      (minCount < N ? std::to_string(minCount) + " or " : std::string()) +
                      std::to_string(N) + " numbers, got " + Shown(v));
    std::array<float, N> out{};
    if (minCount < N) out[N - 1] = 1.0f;  // colours without alpha are opaque
    // Runs over the values present, so a last element left out keeps the 1 set above, and one that
    // is given replaces it.
    for (size_t i = 0; i < v.size(); ++i) out[i] = Number(v[i], where, what);
    return out;
  }
  Vector2 V2(const json& v, const std::string& w, const std::string& what) const {
    auto a = Numbers<2>(v, w, what);
    return {a[0], a[1]};
  }
  Vector3 V3(const json& v, const std::string& w, const std::string& what) const {
    auto a = Numbers<3>(v, w, what);
    return {a[0], a[1], a[2]};
  }

  int64_t Id(const json& v, const std::string& where) {
    // Zero is refused because it means "no object" in references and call arguments. An integer
    // too large for int64_t is refused too when it wraps to a negative: 9223372036854775808 turns
    // into the lowest int64_t, which is not above 0.
    if (!v.is_number_integer() || v.get<int64_t>() <= 0)
      Fail(where, "\"id\" must be a positive integer");
    return v.get<int64_t>();
  }

  // Objects and components share one id space, so a component cannot reuse its object's id. That
  // lets a reference hold a bare number without saying which of the two it means.
  void ClaimId(int64_t id, IdInfo info, const std::string& where) {
    if (ids.count(id)) Fail(where, "id " + std::to_string(id) + " is used twice");
    info.where = where;
    ids[id] = std::move(info);
  }

  // Resolves an asset path to an asset. Null and "" both mean no asset. A path that does not
  // resolve leaves the field null with a warning, so the file still loads, whereas an asset of the
  // wrong type refuses the file. In collect mode the path is recorded and null returned.
  AssetPtr Asset(const json& v, const FieldInfo& f, const std::string& where) {
    if (v.is_null()) return nullptr;
    if (!v.is_string()) Fail(where, Label(f) + ": expected an asset path, got " + JsonTypeName(v));
    std::string path = v.get<std::string>();
    if (path.empty()) return nullptr;
    // A scene of Assets/Scenes ships among the built-in resources and loads no bundle, so an
    // asset packed into one would show in development and be missing on a device: refused in
    // both, with the bundle named.
    if (file.rfind("Assets/Scenes/", 0) == 0) {
      if (const std::string bundle = BundleOfAssetPath(path); !bundle.empty())
        Fail(where,
             Label(f) + ": '" + path + "' is packed into the bundle " + bundle +
                 ", which a scene of Assets/Scenes does not load; keep the scene in a folder "
                 "of Assets/Res (its bundle then depends on " +
                 bundle + ") or the asset in Assets/Resources");
    }
    if (assetPaths) {
      // The packer's walk judges by the file name: a prefab named as a sprite (even its own)
      // would pack as a dependency of itself. Loading such a file leaves the field empty.
      if (path.rfind("Assets/Res/", 0) == 0 && !AssetFileServes(path, f.targetType))
        Fail(where, Label(f) + ": asset '" + path + "' is a " + AssetTypeOfFile(path) + ", not a " +
                        f.targetType);
      // Recorded once per use, so a path used by two fields appears twice in the list.
      assetPaths->push_back(path);
    }
    // Must stay ahead of the resolver call, because resolve is null in collect mode.
    if (!resolveAssets) return nullptr;
    AssetPtr a = (*resolve)(path, f.targetType);
    if (!a) {
      Log::Warning(file + ": " + where + ": " + Label(f) + ": asset '" + path + "' not found");
      return nullptr;
    }
    // A field without a target type takes whatever asset the path gives, as the object argument of
    // a call does.
    if (!f.targetType.empty() && !AssetIsA(*a, f.targetType))
      Fail(where, Label(f) + ": asset '" + path + "' is a " + std::string(a->TypeName()) +
                      ", not a " + f.targetType);
    // The scene data keeps the pointer as well as the field, which matters for call arguments,
    // where the call itself stores just a handle.
    if (data) data->assets.push_back(a);
    return a;
  }

  // Returns the id and queues it for CheckRefs, since the object may come later in the file. Null
  // gives 0 and is not queued. The object must hold "ref" and nothing else, so a stray extra key
  // is refused rather than ignored.
  int64_t Ref(const json& v, const FieldInfo& f, const std::string& where) {
    if (v.is_null()) return 0;
    if (!v.is_object() || v.size() != 1 || !v.contains("ref") || !v["ref"].is_number_integer())
      Fail(where, Label(f) + ": expected {\"ref\": id} or null");
    const int64_t id = v["ref"].get<int64_t>();
    refs.push_back({where + ": " + Label(f), &f, id});
    return id;
  }

  // An enum field's value: a name of the enum ("SolidColor"), for flags also a list of names
  // (["FreezePositionX", "FreezeRotation"]), or the number files written before names had.
  int64_t EnumValue(const json& v, const FieldInfo& f, const std::string& where) const {
    const EnumNames& names = *f.enumNames;
    const std::string what = Label(f), type(names.typeName());
    std::vector<std::string> known;
    std::string listed;
    for (const EnumName& n : names) {
      known.emplace_back(n.name);
      listed += (listed.empty() ? "" : ", ") + std::string(n.name);
    }
    // Turns one name into its value or refuses with a hint. It is shared by the single name and
    // the list form, so both give the same messages.
    auto byName = [&](const json& item) -> int64_t {
      if (!item.is_string())
        Fail(where, what + ": expected " + type + " names, got " + JsonTypeName(item));
      const std::string name = item.get<std::string>();
      if (const EnumName* n = names.Find(name)) return n->value;
      std::string hint = Suggest(name, known);
      // Tried when no close spelling was found. Names under three characters are left out, as they
      // would be part of too many others.
      if (hint.empty() && name.size() >= 3) {
        // "Center" is part of three names: offer them all.
        std::vector<std::string> holding;
        for (const std::string& k : known)
          if (ToLowerAscii(k).find(ToLowerAscii(name)) != std::string::npos)
            holding.push_back("\"" + k + "\"");
        // Joins the candidates as a sentence: three give (did you mean "A", "B" or "C"?), two give
        // "A" or "B", and one has no separator.
        for (size_t i = 0; i < holding.size(); ++i)
          hint += (i == 0                    ? " (did you mean "
                   : i + 1 == holding.size() ? " or "
                                             : ", ") +
                  holding[i];
        if (!hint.empty()) hint += "?)";
      }
      Fail(where,
           what + ": unknown " + type + " \"" + name + "\"" + hint + "; the names are " + listed);
    };
    if (v.is_string()) return byName(v);
    if (names.flags() && v.is_array()) {
      // An empty list gives 0, meaning no flags. Names with the values 2 and 4 combine to 6, and a
      // name listed twice changes nothing.
      int64_t bits = 0;
      for (const json& item : v) bits |= byName(item);
      return bits;
    }
    if (v.is_number_integer()) {
      const int64_t n = v.get<int64_t>();
      // Flags may be combined, so the test is that no bit lies outside the known ones: with
      // AllBits 7, 5 passes and 8 leaves a bit over and is refused. A plain enum needs a number
      // that is exactly one of its values.
      if (names.flags() ? (n & ~names.AllBits()) == 0 : names.Find(n) != nullptr) return n;
      Fail(where, what + ": " + std::to_string(n) + " is not a " + type + " value; the names are " +
                      listed);
    }
    Fail(where, what + ": expected a " + type + " name (" + listed + ")" +
                    (names.flags() ? ", a list of them" : "") + " or its number, got " +
                    JsonTypeName(v));
  }

  // Converts one JSON value by the field's kind and refuses one of the wrong shape. Ids of scene
  // objects cannot be turned into handles here, so they go to out.refs, while out.value holds
  // empty handles or the calls they belong to. Record lists call back into this function.
  SceneFieldData Field(const json& v, const FieldInfo& f, const std::string& where) {
    SceneFieldData out;
    out.field = &f;
    const std::string what = Label(f);
    // Shared frame for the list kinds: it checks for an array, then hands over the elements in
    // order. An empty array gives an empty list.
    auto list = [&](auto each) {
      if (!v.is_array()) Fail(where, what + ": expected an array, got " + JsonTypeName(v));
      for (const auto& item : v) each(item);
    };
    switch (f.kind) {
      case FieldKind::Bool:
        if (!v.is_boolean()) Fail(where, what + ": expected a boolean, got " + JsonTypeName(v));
        out.value = v.get<bool>();
        break;
      case FieldKind::Int:
        if (f.enumNames) {
          out.value = EnumValue(v, f, where);
          break;
        }
        // A number written with a fraction part is refused even when it is whole: 3 passes, 3.0
        // does not.
        if (!v.is_number_integer())
          Fail(where, what + ": expected an integer, got " + JsonTypeName(v));
        out.value = v.get<int64_t>();
        break;
      case FieldKind::Float:
        out.value = static_cast<double>(Number(v, where, what));
        break;
      case FieldKind::String:
        if (!v.is_string()) Fail(where, what + ": expected a string, got " + JsonTypeName(v));
        out.value = v.get<std::string>();
        break;
      case FieldKind::Vector2:
        out.value = V2(v, where, what);
        break;
      case FieldKind::Vector3:
        out.value = V3(v, where, what);
        break;
      case FieldKind::Vector4: {
        auto a = Numbers<4>(v, where, what);
        out.value = Vector4(a[0], a[1], a[2], a[3]);
        break;
      }
      case FieldKind::Color: {
        if (v.is_string()) {
          Color c;
          if (!ParseHexColor(v.get<std::string>(), &c))
            Fail(where, what + ": expected \"#rrggbb\" or \"#rrggbbaa\", got " + Shown(v));
          out.value = c;
          break;
        }
        if (!v.is_array())
          Fail(where, what + ": expected [r, g, b], [r, g, b, a] or \"#rrggbb\", got " + Shown(v));
        // The minimum of 3 makes alpha optional. This must come after the string case, as Numbers
        // accepts arrays alone.
        auto a = Numbers<4>(v, where, what, 3);
        out.value = Color(a[0], a[1], a[2], a[3]);
        break;
      }
      case FieldKind::Rect: {
        auto a = Numbers<4>(v, where, what);
        out.value = Rect(a[0], a[1], a[2], a[3]);
        break;
      }
      case FieldKind::ObjectRef:
        // The id stays in out.refs and the value is an empty handle, because no game object exists
        // while the file is being read.
        out.refs.push_back(Ref(v, f, where));
        out.value = ObjectHandle{};
        break;
      case FieldKind::Asset:
        out.value = Asset(v, f, where);
        break;
      case FieldKind::IntList: {
        std::vector<int64_t> l;
        list([&](const json& i) {
          if (!i.is_number_integer()) Fail(where, what + ": expected integers");
          l.push_back(i.get<int64_t>());
        });
        out.value = std::move(l);
        break;
      }
      case FieldKind::FloatList: {
        std::vector<double> l;
        list([&](const json& i) { l.push_back(Number(i, where, what)); });
        out.value = std::move(l);
        break;
      }
      case FieldKind::StringList: {
        std::vector<std::string> l;
        list([&](const json& i) {
          if (!i.is_string()) Fail(where, what + ": expected strings");
          l.push_back(i.get<std::string>());
        });
        out.value = std::move(l);
        break;
      }
      case FieldKind::ObjectRefList:
        list([&](const json& i) { out.refs.push_back(Ref(i, f, where)); });
        // One empty handle per element, nulls included (their id is 0), so position i in the value
        // matches out.refs[i].
        out.value = std::vector<ObjectHandle>(out.refs.size());
        break;
      case FieldKind::AssetList: {
        std::vector<AssetPtr> l;
        list([&](const json& i) { l.push_back(Asset(i, f, where)); });
        out.value = std::move(l);
        break;
      }
      case FieldKind::CallList: {
        PersistentCallList l;
        size_t index = 0;
        // Call() adds two ids for each call, so call i has its target at out.refs[2 * i] and its
        // object argument at out.refs[2 * i + 1].
        list([&](const json& i) { l.push_back(Call(i, f, where, index++, out.refs)); });
        out.value = std::move(l);
        break;
      }
      case FieldKind::RecordList: {
        list([&](const json& item) {
          if (!item.is_object()) Fail(where, what + ": expected records (objects)");
          std::vector<SceneFieldData> record;
          for (const auto& [key, value] : item.items()) {
            const FieldInfo* rf = nullptr;
            for (const auto& candidate : f.recordFields)
              if (candidate.name == key) rf = &candidate;
            // The record is added to out.records after its fields are read, so the current size is
            // the index of the record being read: the first one is reported as [0].
            if (!rf)
              Fail(where, what + "[" + std::to_string(out.records.size()) + "]." + key +
                              ": unknown field" + Suggest(key, FieldNames(f.recordFields)));
            // Extends the prefix for the nested read and puts the old one back afterwards, so
            // records inside records build names like "Shop.items[2].price". A refusal skips the
            // restore, which does no harm because it ends the read.
            const std::string outer =
                std::exchange(fieldPrefix, what + "[" + std::to_string(out.records.size()) + "].");
            record.push_back(Field(value, *rf, where));
            fieldPrefix = outer;
          }
          out.records.push_back(std::move(record));
        });
        // The value is a null pointer of the right type; the content that was read is in
        // out.records.
        out.value = std::shared_ptr<const FieldRecords>();
        break;
      }
    }
    return out;
  }

  // {"target": {"ref": id}, "method": "SetActive", "mode": "bool", "argument": true}; "mode" is
  // "dynamic" (the raised value), or the kind of the fixed "argument" ("void" when left out).
  // `refs` gets the target's id and the object argument's id (0 for none) per call.
  PersistentCall Call(const json& v, const FieldInfo& f, const std::string& where, size_t index,
                      std::vector<int64_t>& refs) {
    const std::string what = Label(f) + "[" + std::to_string(index) + "]";
    if (!v.is_object()) Fail(where, what + ": a call must be an object");
    PersistentCall call;
    int64_t target = 0, argumentId = 0;
    std::string mode = "void";
    // The JSON library walks keys in sorted order, so "argument" arrives before "mode". It is
    // therefore remembered here and interpreted after the loop, once the kind is known.
    const json* argument = nullptr;
    for (const auto& [key, item] : v.items()) {
      if (key == "target") {
        if (!item.is_object() || item.size() != 1 || !item.contains("ref") ||
            !item["ref"].is_number_integer())
          Fail(where, what + ": target: expected {\"ref\": id}");
        target = item["ref"].get<int64_t>();
      } else if (key == "method") {
        if (!item.is_string() || item.get<std::string>().empty())
          Fail(where, what + ": method: expected a method name");
        call.method = item.get<std::string>();
      } else if (key == "mode") {
        if (!item.is_string()) Fail(where, what + ": mode: expected a string");
        mode = item.get<std::string>();
      } else if (key == "argument") {
        argument = &item;
      } else {
        Fail(where, what + ": unknown call key \"" + key + "\"" +
                        Suggest(key, {"target", "method", "mode", "argument"}));
      }
    }
    // Also refuses a target written as {"ref": 0}, since 0 stands for no object.
    if (target == 0) Fail(where, what + ": a call needs a \"target\"");
    if (call.method.empty()) Fail(where, what + ": a call needs a \"method\"");
    CallArgKind kind;
    if (mode == "dynamic") {
      // For a call list the field's target type names the kind of value the event raises. An event
      // that raises nothing cannot make a dynamic call, hence the refusal of void.
      if (!ParseCallArgKind(f.targetType, &kind) || kind == CallArgKind::Void)
        Fail(where, what + ": mode \"dynamic\" needs an event that passes a value");
      if (argument) Fail(where, what + ": a dynamic call takes no \"argument\"");
      call.dynamic = true;
    } else if (!ParseCallArgKind(mode, &kind)) {
      Fail(where, what +
                      ": mode: expected dynamic, void, int, float, string, bool or object, got \"" +
                      mode + "\"");
    }
    call.argument.kind = kind;
    if (!call.dynamic) {
      const json none;
      const json& a = argument ? *argument : none;
      if (kind != CallArgKind::Void && !argument)
        Fail(where, what + ": a " + mode + " call needs an \"argument\"");
      switch (kind) {
        case CallArgKind::Void:
          if (argument) Fail(where, what + ": a void call takes no \"argument\"");
          break;
        case CallArgKind::Int:
          if (!a.is_number_integer()) Fail(where, what + ": argument: expected an integer");
          call.argument.intValue = a.get<int64_t>();
          break;
        case CallArgKind::Float:
          call.argument.floatValue = Number(a, where, what + ": argument");
          break;
        case CallArgKind::String:
          if (!a.is_string()) Fail(where, what + ": argument: expected a string");
          call.argument.stringValue = a.get<std::string>();
          break;
        case CallArgKind::Bool:
          if (!a.is_boolean()) Fail(where, what + ": argument: expected a boolean");
          call.argument.boolValue = a.get<bool>();
          break;
        case CallArgKind::Object:
          if (a.is_object()) {
            if (a.size() != 1 || !a.contains("ref") || !a["ref"].is_number_integer())
              Fail(where, what + ": argument: expected {\"ref\": id}, an asset path or null");
            argumentId = a["ref"].get<int64_t>();
          } else if (a.is_string()) {
            // An asset path as argument goes through Asset() with a made-up field of no target
            // type. The prefix is emptied meanwhile because `what` already contains it; otherwise
            // the message would repeat the component's name.
            FieldInfo any;
            any.name = what;  // already labelled
            const std::string outer = std::exchange(fieldPrefix, {});
            AssetPtr asset = Asset(a, any, where);
            fieldPrefix = outer;
            if (asset) call.argument.objectValue = asset->handle();
          } else if (!a.is_null()) {
            Fail(where, what + ": argument: expected {\"ref\": id}, an asset path or null");
          }
          break;
      }
    }
    // Both ids are added even when there is no object argument, so that the list keeps its fixed
    // step of two per call.
    refs.push_back(target);
    refs.push_back(argumentId);
    // The kind is stored resolved: for a dynamic call it is the event's kind, so CheckCalls treats
    // dynamic and fixed calls alike.
    calls.push_back({where + ": " + what, target, call.method, kind, argumentId});
    return call;
  }

  // Reads either transform form into the same structure. The rect keys are tested together with
  // `rect`, so "pivot" in a plain transform is refused as unknown, and the suggestions list just
  // the keys that form accepts.
  void ReadTransform(const json& t, bool rect, SceneTransformData& out, const std::string& where) {
    if (!t.is_object())
      Fail(where, std::string(rect ? "rectTransform" : "transform") + ": expected an object");
    out.rect = rect;
    for (const auto& [key, v] : t.items()) {
      if (key == "localPosition")
        out.localPosition = V3(v, where, key);
      else if (key == "localEulerAngles")
        out.localRotation = Quaternion::Euler(V3(v, where, key));
      else if (key == "localRotation") {
        auto a = Numbers<4>(v, where, key);
        // Normalised because hand-written or rounded components may not have unit length: [0, 0,
        // 0, 2] becomes [0, 0, 0, 1].
        out.localRotation = Quaternion::Normalize(Quaternion(a[0], a[1], a[2], a[3]));
      } else if (key == "localScale")
        out.localScale = V3(v, where, key);
      else if (rect && key == "anchoredPosition")
        out.anchoredPosition = V2(v, where, key);
      else if (rect && key == "sizeDelta")
        out.sizeDelta = V2(v, where, key);
      else if (rect && key == "pivot")
        out.pivot = V2(v, where, key);
      else if (rect && key == "anchorMin")
        out.anchorMin = V2(v, where, key);
      else if (rect && key == "anchorMax")
        out.anchorMax = V2(v, where, key);
      else
        Fail(where,
             std::string(rect ? "rectTransform" : "transform") + ": unknown field \"" + key + "\"" +
                 Suggest(key, rect ? std::vector<std::string>{"localPosition", "localEulerAngles",
                                                              "localRotation", "localScale",
                                                              "anchoredPosition", "sizeDelta",
                                                              "pivot", "anchorMin", "anchorMax"}
                                   : std::vector<std::string>{"localPosition", "localEulerAngles",
                                                              "localRotation", "localScale"}));
    }
  }

  // Reads one component and appends it to the object when it is complete. Messages about a field
  // name the object and put the type in the field's prefix; messages about the component's own
  // keys use the path with ":Type" added.
  void ReadComponent(const json& c, SceneObjectData& obj, const std::string& where) {
    if (!c.is_object()) Fail(where, "a component must be an object");
    if (!c.contains("type") || !c["type"].is_string()) Fail(where, "a component needs a \"type\"");
    const std::string typeName = c["type"].get<std::string>();
    const ComponentTypeInfo* type = SerializedTypes::Find(typeName);
    if (!type) {
      std::vector<std::string> known;
      // Types without an add function are left out, so the hint never offers one that the next
      // check would refuse.
      for (const ComponentTypeInfo* t : SerializedTypes::All())
        if (t->add) known.push_back(t->typeName);
      Fail(where, "unknown component type \"" + typeName + "\"" + Suggest(typeName, known));
    }
    if (!type->add)
      Fail(where, "component type \"" + typeName + "\" cannot be created from scene data");
    const std::string cwhere = where + ":" + typeName;
    SceneComponentData out;
    out.type = type;
    for (const auto& [key, v] : c.items()) {
      if (key == "type") continue;
      if (key == "id") {
        out.id = Id(v, cwhere);
        // The empty last member is the path, which ClaimId fills in.
        ClaimId(out.id, {false, type, {}}, cwhere);
      } else if (key == "enabled") {
        if (!v.is_boolean()) Fail(cwhere, "enabled: expected a boolean");
        out.enabled = v.get<bool>();
      } else if (key == "fields") {
        if (!v.is_object()) Fail(cwhere, "fields: expected an object");
        for (const auto& [name, value] : v.items()) {
          const FieldInfo* f = type->Field(name);
          if (!f)
            Fail(where, typeName + "." + name + ": unknown field" +
                            Suggest(name, FieldNames(type->fields)));
          // Set for the duration of one field and cleared afterwards, because Label() would
          // otherwise put this component's name before unrelated fields.
          fieldPrefix = typeName + ".";
          SceneFieldData fd = Field(value, *f, where);
          fieldPrefix.clear();
          out.fields.push_back(std::move(fd));
        }
      } else {
        Fail(cwhere,
             "unknown key \"" + key + "\"" + Suggest(key, {"type", "id", "enabled", "fields"}));
      }
    }
    obj.components.push_back(std::move(out));
  }

  // Reads an object and, by recursion, its children. `where` grows by one name per level, as in
  // "Shop/Title", and is what the messages quote.
  void ReadObject(const json& o, SceneObjectData& out, const std::string& parentPath, int depth) {
    // Bounds the recursion so that a deeply nested file is refused instead of exhausting the
    // stack. Roots have depth 0, so depth 256 is still accepted and 257 is not.
    if (depth > 256) Fail(parentPath, "objects nested too deeply");
    if (!o.is_object()) Fail(parentPath, "an object must be a JSON object");
    // Read ahead of the loop because the path needs it, and in sorted order "active", "children"
    // and others come before "name".
    if (!o.contains("name") || !o["name"].is_string())
      Fail(parentPath, "an object needs a \"name\"");
    out.name = o["name"].get<std::string>();
    const std::string where = parentPath.empty() ? out.name : parentPath + "/" + out.name;
    if (data) ++data->objectCount;
    // Both keys fill the same out.transform, so with both present the later one would silently
    // overwrite parts of the earlier.
    if (o.contains("transform") && o.contains("rectTransform"))
      Fail(where, "an object has either \"transform\" or \"rectTransform\"");
    for (const auto& [key, v] : o.items()) {
      if (key == "name") continue;
      if (key == "id") {
        out.id = Id(v, where);
        ClaimId(out.id, {true, nullptr, {}}, where);
      } else if (key == "active") {
        if (!v.is_boolean()) Fail(where, "active: expected a boolean");
        out.active = v.get<bool>();
      } else if (key == "layer") {
        if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 31)
          Fail(where, "layer: expected an integer 0..31");
        // The range check above comes first, so the narrowing to int cannot lose anything.
        out.layer = v.get<int>();
      } else if (key == "tag") {
        if (!v.is_string()) Fail(where, "tag: expected a string");
        out.tag = v.get<std::string>();
      } else if (key == "transform" || key == "rectTransform") {
        ReadTransform(v, key == "rectTransform", out.transform, where);
      } else if (key == "components") {
        if (!v.is_array()) Fail(where, "components: expected an array");
        for (const auto& c : v) ReadComponent(c, out, where);
      } else if (key == "children") {
        if (!v.is_array()) Fail(where, "children: expected an array");
        for (const auto& c : v) {
          // The child is created in place and then filled. The reference to it stays valid during
          // the recursion, since the nested call adds to the child's own list and not to this one.
          out.children.emplace_back();
          ReadObject(c, out.children.back(), where, depth + 1);
        }
      } else {
        Fail(where, "unknown key \"" + key + "\"" +
                        Suggest(key, {"name", "id", "active", "layer", "tag", "transform",
                                      "rectTransform", "components", "children"}));
      }
    }
  }

  // The type name methods are registered under for the object or component with this id.
  std::string TypeOfId(int64_t id, const std::string& where) const {
    auto it = ids.find(id);
    if (it == ids.end())
      Fail(where, "reference to id " + std::to_string(id) + " which is not in the file");
    return it->second.object ? std::string("GameObject") : it->second.component->typeName;
  }

  // Every call's method must be registered for its target's type.
  void CheckCalls() const {
    for (const auto& c : calls) {
      const std::string type = TypeOfId(c.target, c.where);
      if (c.argument) TypeOfId(c.argument, c.where);
      if (InvokableMethods::Find(type, c.method, c.kind)) continue;
      std::string takes;
      for (CallArgKind k : InvokableMethods::KindsOf(type, c.method))
        takes += (takes.empty() ? "" : ", ") + std::string(CallArgKindName(k));
      Fail(c.where, "unknown method " + type + "." + c.method + "(" +
                        std::string(CallArgKindName(c.kind)) + ")" +
                        (takes.empty() ? std::string() : " (it takes " + takes + ")"));
    }
  }

  // Checks every reference now that all ids are known.
  void CheckRefs() {
    for (const auto& r : refs) {
      // An explicit {"ref": 0} is queued by Ref() but means no object, like null.
      if (r.id == 0) continue;
      auto it = ids.find(r.id);
      if (it == ids.end())
        Fail(r.where, "reference to id " + std::to_string(r.id) + " which is not in the file");
      const std::string& want = r.field->targetType;
      // A field without a target type accepts the id of an object or of a component.
      if (want.empty()) continue;
      const IdInfo& target = it->second;
      bool ok;
      // Transforms have no ids of their own in the file, so a reference to one is written with the
      // id of its object. Other types need the id of a component.
      if (want == "GameObject" || want == "Transform" || want == "RectTransform")
        ok = target.object;
      else
        ok = target.component && target.component->typeName == want;
      if (!ok)
        Fail(r.where, "reference to id " + std::to_string(r.id) + " (" + target.where +
                          ") is not a " + want);
    }
  }

  // Reads a scene file from its top level. With `roots` null the objects are still read and
  // checked in full and then dropped, which is how paths are collected. A file without "objects"
  // is accepted and yields no roots.
  void File(std::span<const uint8_t> bytes, std::vector<SceneObjectData>* roots) {
    json doc = Parse(bytes);
    if (!doc.is_object()) Fail("", "the file must hold a JSON object");
    for (const auto& [key, v] : doc.items()) {
      if (key == "objects") {
        if (!v.is_array()) Fail("", "objects: expected an array");
        for (const auto& o : v) {
          SceneObjectData obj;
          ReadObject(o, obj, "", 0);
          if (roots) roots->push_back(std::move(obj));
        }
      } else if (key != "format" && key != "version" && key != "$schema") {
        Fail("", "unknown key \"" + key + "\"" + Suggest(key, {"objects", "format", "version"}));
      }
    }
    // Runs after the loop, when the ids are complete; inside it, a reference to a later object
    // would be refused.
    CheckRefs();
    CheckCalls();
  }
};

AssetPtr DefaultResolve(std::string_view path, std::string_view type) {
  return AssetDatabase::Load(path, type);
}

}  // namespace

// Loads a scene for use: the result is complete, or null with *error set if the caller passed one.
// Assets that cannot be found do not count as failure; they are logged and left null.
std::shared_ptr<const SceneData> ReadSceneData(std::span<const uint8_t> json, std::string_view file,
                                               std::string* error, const AssetResolver& resolve) {
  // Called before the reader, which looks component types up by name.
  DeclareEngineTypes();
  auto data = std::make_shared<SceneData>();
  data->file = std::string(file);
  Reader r;
  r.file = data->file;
  AssetResolver fallback = DefaultResolve;
  // Points at one of two objects that live until this function returns, so the Reader never holds
  // a dangling resolver while it reads.
  r.resolve = resolve ? &resolve : &fallback;
  r.data = data.get();
  try {
    // The refusal handler must come first, as Refusal is itself a std::exception. Its message
    // already starts with the file name, which the general handler adds for other errors.
    r.File(json, &data->roots);
  } catch (const Refusal& e) {
    if (error) *error = e.what();
    return nullptr;
  } catch (const std::exception& e) {
    if (error) *error = data->file + ": " + e.what();
    return nullptr;
  }
  return data;
}

namespace {

// Reads a data asset file with r; `asset` null checks the file only (collect mode).
void ReadDataAssetWith(Reader& r, std::span<const uint8_t> bytes, DataAsset* asset,
                       std::shared_ptr<DataAsset>* created, std::string name) {
  // With `created` set, a new asset of the file's type is made and filled as fields are read, so a
  // refusal halfway leaves it partly filled and the caller must discard it.
  json doc = r.Parse(bytes);
  if (!doc.is_object() || !doc.contains("type") || !doc["type"].is_string())
    r.Fail("", "a data asset needs a \"type\"");
  // The type is looked up before the loop because the field table comes from it, and "fields"
  // sorts ahead of "type".
  const std::string typeName = doc["type"].get<std::string>();
  const DataAssetTypeInfo* type = DataAssetTypes::Find(typeName);
  if (!type) r.Fail("", "unknown data asset type \"" + typeName + "\"");
  if (created) {
    *created = type->create();
    (*created)->set_name(std::move(name));
    asset = created->get();
  }
  for (const auto& [key, v] : doc.items()) {
    if (key == "type" || key == "format" || key == "version") continue;
    if (key != "fields") r.Fail("", "unknown key \"" + key + "\"");
    if (!v.is_object()) r.Fail(typeName, "fields: expected an object");
    for (const auto& [fieldName, value] : v.items()) {
      const FieldInfo* f = type->Field(fieldName);
      if (!f)
        r.Fail(typeName, typeName + "." + fieldName + ": unknown field" +
                             r.Suggest(fieldName, r.FieldNames(type->fields)));
      if (f->kind == FieldKind::ObjectRef || f->kind == FieldKind::ObjectRefList ||
          f->kind == FieldKind::CallList)
        r.Fail(typeName,
               typeName + "." + fieldName + ": a data asset cannot refer to scene objects");
      r.fieldPrefix = typeName + ".";
      SceneFieldData fd = r.Field(value, *f, typeName);
      // With no asset the value has still been converted and checked, and is then dropped.
      if (asset) f->set(*asset, fd.value);
    }
  }
}

}  // namespace

// Creates a data asset from a file, or returns null. A partly filled asset never reaches the
// caller, because `asset` is local and is released when the read throws.
std::shared_ptr<DataAsset> ReadDataAsset(std::span<const uint8_t> bytes, std::string name,
                                         std::string_view file, std::string* error,
                                         const AssetResolver& resolve) {
  Reader r;
  r.file = std::string(file);
  AssetResolver fallback = DefaultResolve;
  r.resolve = resolve ? &resolve : &fallback;
  SceneData kept;  // Asset() records what it resolved here; the asset holds its own shares
  r.data = &kept;
  std::shared_ptr<DataAsset> asset;
  try {
    ReadDataAssetWith(r, bytes, nullptr, &asset, std::move(name));
    return asset;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}

// Updates an existing asset in place, so code that holds it sees the new values without fetching
// it again. The new content is first read into a separate asset, and the field values are copied
// across at the end.
bool ReloadDataAsset(DataAsset& asset, std::span<const uint8_t> bytes, std::string_view file,
                     std::string* error) {
  // Read whole first, so a refused file changes nothing.
  std::shared_ptr<DataAsset> fresh = ReadDataAsset(bytes, asset.name(), file, error);
  if (!fresh) return false;
  // Parsed again just to learn the type name. ReadDataAsset has accepted these same bytes, so the
  // document is valid and has a string under "type", which the const lookup on the next line
  // depends on.
  const json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  const DataAssetTypeInfo* type = DataAssetTypes::Find(doc["type"].get<std::string>());
  // Fields are copied through the type's accessors, which suit an object of that very class, so
  // the two dynamic types must match before the first one runs.
  if (!type || typeid(*fresh) != typeid(asset)) {
    if (error) *error = "the file now holds a data asset of another type";
    return false;
  }
  // Walks the type's fields and not the file's keys, so a field taken out of the file goes back to
  // the value a new asset has instead of keeping its old one.
  for (const FieldInfo& f : type->fields)
    if (f.get && f.set) f.set(asset, f.get(*fresh));
  return true;
}

// Checks a data asset file and appends the asset paths it uses without creating or loading
// anything. `paths` is added to, not cleared, and after a false result it may hold those found
// before the fault.
bool CollectDataAssetPaths(std::span<const uint8_t> bytes, std::string_view file,
                           std::vector<std::string>& paths, std::string* error) {
  Reader r;
  r.file = std::string(file);
  r.resolveAssets = false;
  r.assetPaths = &paths;
  try {
    ReadDataAssetWith(r, bytes, nullptr, nullptr, {});
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

// The scene counterpart: ids, references and calls are checked as in a load, so a scene with a
// broken reference is refused here as well. Paths are appended as they are met, duplicates
// included.
bool CollectSceneAssetPaths(std::span<const uint8_t> json, std::string_view file,
                            std::vector<std::string>& paths, std::string* error) {
  DeclareEngineTypes();
  Reader r;
  r.file = std::string(file);
  r.resolveAssets = false;
  r.assetPaths = &paths;
  try {
    // Null roots means that the objects are read and checked but not kept.
    r.File(json, nullptr);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

}  // namespace engine
