/*
 * Turns loaded descriptor bytes into a pool and, on demand, into flat plans for the codec. Load
 * checks the wire form, mends each file's proto and merges it into a copy of the kept files; the
 * two removals edit such a copy too. Build then makes a new pool from the copy, and only on
 * success does the caller store the copy as files_. Plans and the name cache point into the pool,
 * so they are dropped before it is replaced or freed, and a TypeInfo pointer must not be held
 * across a rebuild. Hooks are kept by type name, so new plans pick them up again.
 */
#include "platform/lua/modules/pb_schema.h"
#include "platform/lua/modules/pb_wire.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/stubs/logging.h>

namespace lua::modules::pbs {

namespace {

constexpr int kNoRef = -2;  // LUA_NOREF, without pulling Lua into this file
// Highest field number for which a plan gets a direct lookup table. It caps that table at 4097
// two-byte entries per type; a type with a larger number uses binary search.
constexpr uint32_t kMaxDirectNumber = 4096;

std::string_view StripDot(std::string_view name) {
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  return name;
}

// Gives the wire type of a single element, so a packed field still answers 0, 1 or 5 here. The
// default covers the varint types: integers, bool and enum.
uint8_t WireTypeOf(gpb::FieldDescriptor::Type type) {
  switch (type) {
    case gpb::FieldDescriptor::TYPE_DOUBLE:
    case gpb::FieldDescriptor::TYPE_FIXED64:
    case gpb::FieldDescriptor::TYPE_SFIXED64:
      return 1;
    case gpb::FieldDescriptor::TYPE_FLOAT:
    case gpb::FieldDescriptor::TYPE_FIXED32:
    case gpb::FieldDescriptor::TYPE_SFIXED32:
      return 5;
    case gpb::FieldDescriptor::TYPE_STRING:
    case gpb::FieldDescriptor::TYPE_BYTES:
    case gpb::FieldDescriptor::TYPE_MESSAGE:
      return 2;
    case gpb::FieldDescriptor::TYPE_GROUP:
      return 3;
    default:
      return 0;
  }
}

// Keeps the first error and drops the rest, which often just follow from it. The text reads "file:
// element: message", without the element part when the name is empty.
class FirstErrorCollector final : public gpb::DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element_name, const gpb::Message*,
                ErrorLocation, const std::string& message) override {
    if (!error.empty()) return;
    error = filename;
    if (!element_name.empty()) error += ": " + element_name;
    error += ": " + message;
  }
  std::string error;
};

struct Entry {
  size_t offset;
  std::string_view bytes;
};

// Checks that [p, end) is well-formed wire data for `type` (null: any message): tags, lengths,
// groups, and the wire type of every field `type` declares, through nested messages. On failure
// `bad` is the offset of the first thing wrong and `why` says what.
class WireCheck {
 public:
  explicit WireCheck(const uint8_t* begin) : begin_(begin) {}

  // Moves `p` past what it accepts. `group` is the field number whose end tag closes this level,
  // or 0 outside a group; as field number 0 is refused, an end tag outside a group cannot match.
  bool Message(const gpb::Descriptor* type, const uint8_t*& p, const uint8_t* end, int depth,
               uint32_t group) {
    if (depth > 100) return Fail(p, "nesting too deep");
    while (p < end) {
      const uint8_t* at = p;
      uint64_t tag, v;
      if (!ReadVarint(p, end, &tag)) return Fail(at, "malformed tag");
      auto number = static_cast<uint32_t>(tag >> 3);
      unsigned wt = static_cast<unsigned>(tag & 7);
      // The upper bound is tested on the 64-bit value because `number` is already cut to 32 bits:
      // a field number of 0x100000001 would otherwise pass as field 1.
      if (number == 0 || (tag >> 3) > 0x1fffffff) return Fail(at, "invalid field number");
      if (wt == 4) {
        if (group == number) return true;
        return Fail(at, "unexpected end of group");
      }
      const gpb::FieldDescriptor* fd =
          type != nullptr ? type->FindFieldByNumber(static_cast<int>(number)) : nullptr;
      // An undeclared field is expected to have the wire type it came with, so just its structure
      // is checked, not its meaning.
      uint8_t expected = fd != nullptr ? WireTypeOf(fd->type()) : static_cast<uint8_t>(wt);
      // A repeated scalar may arrive packed whatever its declaration says, so wire type 2 is
      // accepted for it besides its own. Strings, messages and groups have no packed form.
      bool packedForm =
          fd != nullptr && fd->is_repeated() && wt == 2 && expected != 2 && expected != 3;
      if (wt != expected && !packedForm)
        return Fail(at, "wrong wire type for field '" + fd->name() + "'");
      switch (wt) {
        case 0:
          if (!ReadVarint(p, end, &v)) return Fail(at, "malformed varint");
          break;
        case 1:
          if (end - p < 8) return Fail(at, "truncated data");
          p += 8;
          break;
        case 5:
          if (end - p < 4) return Fail(at, "truncated data");
          p += 4;
          break;
        case 2: {
          if (!ReadVarint(p, end, &v)) return Fail(at, "malformed length");
          // The length is compared with the bytes left before it is added to `p`, so a huge length
          // cannot carry the pointer out of the buffer.
          if (v > static_cast<uint64_t>(end - p)) return Fail(at, "truncated data");
          const uint8_t* sectionEnd = p + v;
          // Just a declared message is entered. The content of an unknown length-delimited field
          // could be a string as well as a message, so it is skipped whole.
          if (fd != nullptr && fd->type() == gpb::FieldDescriptor::TYPE_MESSAGE) {
            if (!Message(fd->message_type(), p, sectionEnd, depth + 1, 0)) return false;
          } else if (packedForm) {
            // A packed section must hold whole elements. With 10 bytes of fixed32 the third
            // element starts at 8 and would end at 12, so the error is reported at that element.
            // An empty section passes.
            while (p < sectionEnd) {
              const uint8_t* el = p;
              if (expected == 0 && !ReadVarint(p, sectionEnd, &v))
                return Fail(el, "malformed varint");
              if (expected == 1) p += 8;
              if (expected == 5) p += 4;
              if (p > sectionEnd) return Fail(el, "truncated data");
            }
          }
          p = sectionEnd;
          break;
        }
        case 3:
          // A group carries no length, so the nested call gets the enclosing `end` and stops at
          // the matching end tag, leaving `p` just after it.
          if (!Message(fd != nullptr ? fd->message_type() : nullptr, p, end, depth + 1, number))
            return false;
          break;
        default:
          return Fail(at, "invalid wire type");
      }
    }
    // The data ran out while a group was still open. For a plain message, running out of data is
    // the normal end.
    if (group != 0) return Fail(p, "unterminated group");
    return true;
  }

  size_t bad = 0;
  std::string why;

 private:
  bool Fail(const uint8_t* at, std::string what) {
    bad = static_cast<size_t>(at - begin_);
    why = std::move(what);
    return false;
  }
  const uint8_t* begin_;
};

// Runs WireCheck over the whole of `data`. `bad` and `why` are written on failure only, so a
// caller's earlier values survive a success.
bool CheckWire(const gpb::Descriptor* type, std::string_view data, size_t* bad, std::string* why) {
  const auto* begin = reinterpret_cast<const uint8_t*>(data.data());
  const uint8_t* p = begin;
  WireCheck check(begin);
  if (check.Message(type, p, begin + data.size(), 0, 0)) return true;
  *bad = check.bad;
  *why = check.why;
  return false;
}

// The field-1 entries of a well-formed set, with their offsets; false when it holds anything
// else.
bool SetEntries(std::string_view data, std::vector<Entry>* entries) {
  // The entries are views into `data` and must not outlive it. When the result is false, those
  // found so far remain in the vector.
  const auto* begin = reinterpret_cast<const uint8_t*>(data.data());
  const uint8_t* p = begin;
  const uint8_t* end = begin + data.size();
  while (p < end) {
    size_t offset = static_cast<size_t>(p - begin);
    uint64_t tag, n;
    // Tag 10 is field 1 with wire type 2 (1 << 3 | 2). Even a well-formed field with another
    // number makes the answer false, since it suggests the data is not a set.
    if (!ReadVarint(p, end, &tag) || tag != 10 || !ReadVarint(p, end, &n) ||
        n > static_cast<uint64_t>(end - p))
      return false;
    entries->push_back({offset, std::string_view(reinterpret_cast<const char*>(p), n)});
    p += n;
  }
  return true;
}

// A file name as a compiler writes one: printable text.
bool PlausibleFileName(const std::string& name) {
  // Bytes from 0x80 up pass, so UTF-8 names are accepted. Load needs this test because unrelated
  // bytes can be well-formed wire data and still parse as a file made of unknown fields.
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

bool ParsesAs(gpb::FieldDescriptorProto::Type type, const std::string& text) {
  using T = gpb::FieldDescriptorProto;
  if (text.empty()) return false;
  char* stop = nullptr;
  // strtoll and strtoull report overflow through errno but do not reset it on success, so an old
  // value would look like a failure.
  errno = 0;
  switch (type) {
    case T::TYPE_DOUBLE:
    case T::TYPE_FLOAT:
      if (text == "inf" || text == "-inf" || text == "nan") return true;
      std::strtod(text.c_str(), &stop);
      return *stop == '\0';
    case T::TYPE_BOOL:
      return text == "true" || text == "false";
    case T::TYPE_UINT32:
    case T::TYPE_UINT64:
    case T::TYPE_FIXED32:
    case T::TYPE_FIXED64:
      // strtoull accepts a minus sign and wraps the value, so "-1" would turn into the largest
      // unsigned number.
      if (text[0] == '-') return false;
      std::strtoull(text.c_str(), &stop, 0);
      return *stop == '\0' && errno == 0;
    case T::TYPE_STRING:
    case T::TYPE_BYTES:
    case T::TYPE_ENUM:
      return true;
    case T::TYPE_MESSAGE:
    case T::TYPE_GROUP:
      return false;
    default:
      // Base 0 takes decimal, hex and octal text, such as "0x10" for 16. The whole text must be
      // consumed, so "12abc" fails.
      std::strtoll(text.c_str(), &stop, 0);
      return *stop == '\0' && errno == 0;
  }
}

// Mends what a schema compiler other than protoc may write and the pool refuses, where the
// wire format does not depend on it: unreadable defaults ("nil"), bool defaults written as
// numbers, `packed` on fields that cannot be packed (maps, messages, strings), extension and
// reserved ranges that are empty or overlap fields, enum defaults that name no value. Returns
// whether a proto3 enum does not start at zero, which the file can only be built as proto2 for.
bool Mend(gpb::DescriptorProto* m, bool proto3);

void MendField(gpb::FieldDescriptorProto* f) {
  using T = gpb::FieldDescriptorProto;
  if (f->has_default_value()) {
    std::string& d = *f->mutable_default_value();
    // Must come before the ParsesAs test, which knows just "true" and "false" for a bool and would
    // have the default "1" thrown away.
    if (f->type() == T::TYPE_BOOL && (d == "1" || d == "0")) d = d == "1" ? "true" : "false";
    // A field that gives a type name without a type cannot be judged yet, so its default stays
    // unless it is "nil" or the field is repeated.
    if (f->label() == T::LABEL_REPEATED || d == "nil" || (f->has_type() && !ParsesAs(f->type(), d)))
      f->clear_default_value();
  }
  bool packable = f->label() == T::LABEL_REPEATED && f->has_type() && f->type() != T::TYPE_STRING &&
                  f->type() != T::TYPE_BYTES && f->type() != T::TYPE_MESSAGE &&
                  f->type() != T::TYPE_GROUP;
  if (f->has_options() && f->options().has_packed() && !packable) {
    f->mutable_options()->clear_packed();
  }
}

bool Mend(gpb::DescriptorProto* m, bool proto3) {
  bool relax = false;
  std::set<int> numbers;
  for (auto& f : *m->mutable_field()) {
    MendField(&f);
    numbers.insert(f.number());
  }
  for (auto& f : *m->mutable_extension()) MendField(&f);
  // Range ends are exclusive. With fields 1, 5 and 10, the range 6 to 10 finds 10 as the first
  // number not below 6, and 10 < 10 is false, so there is no overlap; 5 to 10 finds 5 and
  // overlaps.
  auto overlaps = [&](int start, int end) {
    auto it = numbers.lower_bound(start);
    return it != numbers.end() && *it < end;
  };
  auto* ranges = m->mutable_extension_range();
  // Goes backwards so that a deletion does not shift the entries still to be visited.
  for (int i = ranges->size() - 1; i >= 0; --i) {
    auto& r = *ranges->Mutable(i);
    // The highest valid field number is 0x1fffffff, and the end is exclusive. Cutting comes before
    // the checks, so a range that lies wholly above the limit becomes empty and is removed.
    if (r.end() > 0x20000000) r.set_end(0x20000000);
    if (r.start() < 1 || r.start() >= r.end() || overlaps(r.start(), r.end()))
      ranges->DeleteSubrange(i, 1);
  }
  auto* reserved = m->mutable_reserved_range();
  for (int i = reserved->size() - 1; i >= 0; --i) {
    const auto& r = reserved->Get(i);
    if (r.start() < 1 || r.start() >= r.end() || overlaps(r.start(), r.end()))
      reserved->DeleteSubrange(i, 1);
  }
  for (auto& e : *m->mutable_enum_type())
    if (proto3 && e.value_size() > 0 && e.value(0).number() != 0) relax = true;
  // The recursive call stands first in the "or" so that it runs for each nested type, even once
  // `relax` is true.
  for (auto& n : *m->mutable_nested_type()) relax = Mend(&n, proto3) || relax;
  return relax;
}

// Mends a file (see Mend); a proto3 file that only proto2 accepts is turned into one and
// `relaxed` set.
void MendFile(gpb::FileDescriptorProto* file, bool* relaxed) {
  // Read before anything is mended, because the syntax is cleared further down when the file has
  // to be relaxed.
  bool proto3 = file->syntax() == "proto3";
  bool relax = false;
  for (auto& m : *file->mutable_message_type()) relax = Mend(&m, proto3) || relax;
  for (auto& f : *file->mutable_extension()) MendField(&f);
  for (auto& e : file->enum_type())
    if (proto3 && e.value_size() > 0 && e.value(0).number() != 0) relax = true;
  *relaxed = relax;
  if (!relax) return;
  // A file without a syntax is taken as proto2. The proto3 rules are not lost: Load records the
  // file's name, and Proto3 and Plan apply them from there.
  file->clear_syntax();
  std::function<void(gpb::DescriptorProto*)> plain = [&](gpb::DescriptorProto* m) {
    // This flag belongs to proto3 files. The one-member oneof that goes with such a field is left
    // in place, and through it Plan still sees that the field has explicit presence.
    for (auto& f : *m->mutable_field()) f.clear_proto3_optional();
    for (auto& n : *m->mutable_nested_type()) plain(&n);
  };
  for (auto& m : *file->mutable_message_type()) plain(&m);
}

// The dot is required so that clearing "a.Foo" hits "a.Foo" and "a.Foo.Bar" but not "a.Foobar".
bool SameOrInside(std::string_view name, std::string_view scope) {
  return name == scope || (name.size() > scope.size() && name.substr(0, scope.size()) == scope &&
                           name[scope.size()] == '.');
}

// Removes from `m` (whose full name is `prefix`) the nested definitions of `name`, and every
// field whose type is `name` or inside it. Returns whether anything changed.
bool RemoveType(gpb::DescriptorProto* m, const std::string& prefix, std::string_view name,
                bool* defined) {
  // `changed` also covers dropped fields, while `defined` is set only where the definition itself
  // was found. The caller needs the first to know whether to rebuild and the second for its
  // answer.
  bool changed = false;
  auto dropFields = [&](auto* fields) {
    for (int i = fields->size() - 1; i >= 0; --i) {
      if (SameOrInside(StripDot(fields->Get(i).type_name()), name)) {
        fields->DeleteSubrange(i, 1);
        changed = true;
      }
    }
  };
  dropFields(m->mutable_field());
  dropFields(m->mutable_extension());
  auto* nested = m->mutable_nested_type();
  for (int i = nested->size() - 1; i >= 0; --i) {
    std::string full = prefix + "." + nested->Get(i).name();
    if (full == name) {
      nested->DeleteSubrange(i, 1);
      // Nothing inside a removed definition needs a visit; it went with its nested types.
      changed = *defined = true;
    } else if (RemoveType(nested->Mutable(i), full, name, defined)) {
      changed = true;
    }
  }
  auto* enums = m->mutable_enum_type();
  for (int i = enums->size() - 1; i >= 0; --i) {
    if (prefix + "." + enums->Get(i).name() == name) {
      enums->DeleteSubrange(i, 1);
      changed = *defined = true;
    }
  }
  // A map whose value type went goes as a whole.
  for (int i = nested->size() - 1; i >= 0; --i) {
    const gpb::DescriptorProto& entry = nested->Get(i);
    // A map entry has two fields, key and value. When the recursion above removed the value field,
    // one is left, and that marks the map as broken.
    if (!entry.options().map_entry() || entry.field_size() == 2) continue;
    std::string entryName = prefix + "." + entry.name();
    nested->DeleteSubrange(i, 1);
    // The map field refers to the entry type just deleted, so it has to go as well.
    auto* fields = m->mutable_field();
    for (int k = fields->size() - 1; k >= 0; --k)
      if (StripDot(fields->Get(k).type_name()) == entryName) fields->DeleteSubrange(k, 1);
  }
  return changed;
}

bool RemoveType(gpb::FileDescriptorProto* file, std::string_view name, bool* defined) {
  bool changed = false;
  std::string package = file->package();
  // Full names carry the package as a prefix, with no leading dot when there is no package. That
  // is the form `name` has after StripDot.
  auto full = [&](const std::string& n) { return package.empty() ? n : package + "." + n; };
  for (int i = file->extension_size() - 1; i >= 0; --i) {
    if (SameOrInside(StripDot(file->extension(i).type_name()), name)) {
      file->mutable_extension()->DeleteSubrange(i, 1);
      changed = true;
    }
  }
  auto* messages = file->mutable_message_type();
  for (int i = messages->size() - 1; i >= 0; --i) {
    std::string n = full(messages->Get(i).name());
    if (n == name) {
      messages->DeleteSubrange(i, 1);
      changed = *defined = true;
    } else if (RemoveType(messages->Mutable(i), n, name, defined)) {
      changed = true;
    }
  }
  auto* enums = file->mutable_enum_type();
  for (int i = enums->size() - 1; i >= 0; --i) {
    if (full(enums->Get(i).name()) == name) {
      enums->DeleteSubrange(i, 1);
      changed = *defined = true;
    }
  }
  return changed;
}

gpb::DescriptorProto* FindMessageProto(gpb::FileDescriptorProto* file, std::string_view name) {
  std::function<gpb::DescriptorProto*(gpb::DescriptorProto*, const std::string&)> walk =
      [&](gpb::DescriptorProto* m, const std::string& full) -> gpb::DescriptorProto* {
    if (full == name) return m;
    // Enters only the branch that can hold the name: for "p.A.B" it goes into "p.A" and skips
    // "p.C". The result points into `file` and lives no longer than it.
    if (!SameOrInside(name, full)) return nullptr;
    for (auto& n : *m->mutable_nested_type())
      if (auto* found = walk(&n, full + "." + n.name())) return found;
    return nullptr;
  };
  for (auto& m : *file->mutable_message_type()) {
    std::string full = file->package().empty() ? m.name() : file->package() + "." + m.name();
    if (auto* found = walk(&m, full)) return found;
  }
  return nullptr;
}

}  // namespace

const FieldInfo* TypeInfo::FindNumber(uint32_t number) const {
  // The table is empty for a type with no fields or with a number above kMaxDirectNumber. The
  // search below then relies on `fields` being in number order.
  if (!byNumber.empty()) {
    if (number >= byNumber.size() || byNumber[number] < 0) return nullptr;
    return &fields[static_cast<size_t>(byNumber[number])];
  }
  auto it = std::lower_bound(fields.begin(), fields.end(), number,
                             [](const FieldInfo& f, uint32_t n) { return f.number < n; });
  return it != fields.end() && it->number == number ? &*it : nullptr;
}

TypeInfo* TypeInfo::Sub(const FieldInfo& f) const {
  // Built on first use, so a message that contains itself does not make Plan recurse without end.
  // The result is kept in the field; a type that is not loaded gives null.
  if (f.sub == nullptr && f.subDesc != nullptr) f.sub = schema->Plan(f.subDesc);
  return f.sub;
}

Schema::Schema() : pool_(std::make_unique<gpb::DescriptorPool>()) {
  pool_->AllowUnknownDependencies();
}

Schema::~Schema() {
  // The plans hold descriptor pointers owned by the pool, so they go first.
  plans_.clear();
  pool_.reset();
}

void Schema::ResetPlans() {
  // byName_ holds raw pointers to plans owned by plans_, so neither may be cleared alone.
  byName_.clear();
  plans_.clear();
}

void Schema::Clear() {
  // Hooks and options are kept, so a type of the same name loaded later gets its hooks back.
  ResetPlans();
  files_.clear();
  relaxed_.clear();
  pool_ = std::make_unique<gpb::DescriptorPool>();
  pool_->AllowUnknownDependencies();
}

bool Schema::Build(const std::vector<std::pair<std::string, std::string>>& files, size_t* failed,
                   std::string* error) {
  std::vector<gpb::FileDescriptorProto> protos(files.size());
  for (size_t i = 0; i < files.size(); ++i) protos[i].ParseFromString(files[i].second);
  auto pool = std::make_unique<gpb::DescriptorPool>();
  // Imports and type names nobody supplies become placeholders, resolved by name when used.
  pool->AllowUnknownDependencies();
  // Dependency order where the dependencies are there, load order otherwise.
  std::vector<size_t> pending(files.size());
  for (size_t i = 0; i < pending.size(); ++i) pending[i] = i;
  std::set<std::string> names;
  // An import that is not in `files` must not hold a file back, as it would wait forever; the pool
  // makes a placeholder for it.
  for (const auto& f : files) names.insert(f.first);
  while (!pending.empty()) {
    // If file 0 imports file 1, file 0 is passed over in the first round, file 1 is built, and
    // file 0 is ready in the second.
    auto ready = std::find_if(pending.begin(), pending.end(), [&](size_t i) {
      return std::all_of(protos[i].dependency().begin(), protos[i].dependency().end(),
                         [&](const std::string& d) {
                           return pool->FindFileByName(d) != nullptr || names.count(d) == 0;
                         });
    });
    if (ready == pending.end()) ready = pending.begin();  // an import cycle
    FirstErrorCollector collector;
    if (pool->BuildFileCollectingErrors(protos[*ready], &collector) == nullptr) {
      *failed = *ready;
      *error = "cannot load descriptors: " +
               (collector.error.empty() ? "cannot build " + files[*ready].first : collector.error);
      return false;
    }
    pending.erase(ready);
  }
  // Reached only when every file was built, so a failure leaves the old pool and its plans in use.
  ResetPlans();
  pool_ = std::move(pool);
  return true;
}

bool Schema::Clear(std::string_view name) {
  name = StripDot(name);
  // Edits a copy, so files_ still matches the current pool if the rebuild fails.
  auto files = files_;
  bool defined = false, changed = false;
  for (auto& [fileName, bytes] : files) {
    gpb::FileDescriptorProto proto;
    proto.ParseFromString(bytes);
    // Goes through all files, since fields that use the type may be in other files than the one
    // that defines it. Such fields are removed even if no file defines the name, and the result is
    // then false.
    if (RemoveType(&proto, name, &defined)) {
      bytes = proto.SerializeAsString();
      changed = true;
    }
  }
  if (!changed) return defined;
  size_t failed = 0;
  std::string error;
  if (!Build(files, &failed, &error)) return false;
  files_ = std::move(files);
  return defined;
}

bool Schema::ClearField(std::string_view type, std::string_view field) {
  type = StripDot(type);
  auto files = files_;
  for (auto& [fileName, bytes] : files) {
    gpb::FileDescriptorProto proto;
    proto.ParseFromString(bytes);
    gpb::DescriptorProto* m = FindMessageProto(&proto, type);
    // A file without the type, or whose version of it lacks the field, is passed over and the
    // search goes on.
    if (m == nullptr) continue;
    auto* fields = m->mutable_field();
    for (int i = 0; i < fields->size(); ++i) {
      if (fields->Get(i).name() != field) continue;
      fields->DeleteSubrange(i, 1);
      bytes = proto.SerializeAsString();
      size_t failed = 0;
      std::string error;
      if (!Build(files, &failed, &error)) return false;
      files_ = std::move(files);
      return true;
    }
  }
  return false;
}

bool Schema::Load(std::string_view bytes, size_t* position, std::string* error) {
  // Damaged strings are reported through the result, not the library's log.
  gpb::LogSilencer quiet;
  *position = 0;
  if (bytes.empty()) {
    *error = "not a descriptor set: empty data";
    return false;
  }
  // The protobuf parse call takes its size as an int.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    *error = "descriptor data too large";
    return false;
  }
  // A set, checked field by field against the descriptor schema; failing that, one file (as
  // some tools write), which must at least carry a readable file name.
  std::vector<std::pair<size_t, gpb::FileDescriptorProto>> incoming;
  // `bad` and `why` describe the attempt to read a set. They are what gets reported if the
  // single-file attempt fails too.
  size_t bad = 0;
  std::string why;
  std::vector<Entry> entries;
  // The first byte does not tell the two forms apart: field 1 is a file in a set and the name in a
  // single file, and both have tag 10. Checking the nested content against the schema does.
  if (CheckWire(gpb::FileDescriptorSet::descriptor(), bytes, &bad, &why) &&
      SetEntries(bytes, &entries)) {
    for (const Entry& e : entries) {
      gpb::FileDescriptorProto file;
      if (!file.ParseFromArray(e.bytes.data(), static_cast<int>(e.bytes.size())) ||
          file.name().empty()) {
        // One file without a name spoils the whole set: the files read so far are dropped and the
        // data is tried as a single file.
        incoming.clear();
        bad = e.offset;
        why = "file without a name";
        break;
      }
      incoming.emplace_back(e.offset, std::move(file));
    }
  }
  if (incoming.empty()) {
    gpb::FileDescriptorProto file;
    size_t fileBad = 0;
    std::string fileWhy;
    if (!CheckWire(gpb::FileDescriptorProto::descriptor(), bytes, &fileBad, &fileWhy) ||
        !file.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())) ||
        !PlausibleFileName(file.name())) {
      *position = bad;
      *error = "not a descriptor set: " + (why.empty() ? std::string("no files") : why) +
               " at byte " + std::to_string(bad);
      return false;
    }
    incoming.emplace_back(0, std::move(file));
  }

  // The kept files with the incoming ones in place (or appended), each with its offset in
  // `bytes` when it came from there.
  std::vector<std::pair<std::string, std::string>> files = files_;
  // Runs parallel to `files`. Kept files have offset 0, which is also the position reported when
  // one of them fails to build.
  std::vector<size_t> offsets(files.size(), 0);
  std::set<std::string> relaxed = relaxed_;
  bool changed = false;
  for (auto& [offset, file] : incoming) {
    bool relax = false;
    MendFile(&file, &relax);
    std::string serialized = file.SerializeAsString();
    // Schemas compiled from text without a file name all carry the same one: each is kept.
    if (file.name() == "<input>") {
      bool same = std::any_of(files.begin(), files.end(), [&](const auto& f) {
        // Matches "<input>" and its numbered forms. The kept copy gets the plain name back before
        // the comparison, so loading the same text again adds nothing.
        if (f.first.rfind("<input>", 0) != 0) return false;
        gpb::FileDescriptorProto kept;
        kept.ParseFromString(f.second);
        kept.set_name("<input>");
        return kept.SerializeAsString() == serialized;
      });
      if (same) continue;
      // The first one keeps the plain name. The counter is raised before 1 is added, so the next
      // is "<input>#2".
      if (std::any_of(files.begin(), files.end(),
                      [](const auto& f) { return f.first == "<input>"; }))
        file.set_name("<input>#" + std::to_string(++unnamed_ + 1));
      // The name is part of the serialized bytes, so they are made again after a rename.
      serialized = file.SerializeAsString();
    }
    if (relax)
      relaxed.insert(file.name());
    else
      relaxed.erase(file.name());
    const std::string& name =
        file.name();  // lambdas cannot capture structured bindings in clang 14
    auto it =
        std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == name; });
    if (it == files.end()) {
      files.emplace_back(file.name(), std::move(serialized));
      offsets.push_back(offset);
      changed = true;
    } else if (it->second != serialized) {
      // A new version takes the old one's place, so the load order stays as it was.
      it->second = std::move(serialized);
      offsets[static_cast<size_t>(it - files.begin())] = offset;
      changed = true;
    }
  }

  // Loading identical files again skips the rebuild, so existing plans stay valid.
  if (changed) {
    size_t failed = 0;
    if (!Build(files, &failed, error)) {
      *position = offsets[failed];
      return false;
    }
    files_ = std::move(files);
    relaxed_ = std::move(relaxed);
  }
  *position = bytes.size();
  return true;
}

bool Schema::Proto3(const gpb::FileDescriptor* file) const {
  return file->syntax() == gpb::FileDescriptor::SYNTAX_PROTO3 ||
         (!relaxed_.empty() && relaxed_.count(file->name()) != 0);
}

TypeInfo* Schema::FindMessage(std::string_view name) {
  // The key is the name as given, so "a.B" and ".a.B" get an entry each, both leading to the same
  // plan. Unknown names are not stored.
  auto it = byName_.find(name);
  if (it != byName_.end()) return it->second;
  const gpb::Descriptor* desc = pool_->FindMessageTypeByName(std::string(StripDot(name)));
  if (desc == nullptr) return nullptr;
  TypeInfo* plan = Plan(desc);
  byName_.emplace(std::string(name), plan);
  return plan;
}

const gpb::EnumDescriptor* Schema::FindEnum(std::string_view name) const {
  return pool_->FindEnumTypeByName(std::string(StripDot(name)));
}

TypeInfo* Schema::Plan(const gpb::Descriptor* desc) {
  auto found = plans_.find(desc);
  if (found != plans_.end()) return found->second.get();
  auto owned = std::make_unique<TypeInfo>();
  TypeInfo* t = owned.get();
  // The map owns the plan through a pointer, so `t` stays valid when the map grows.
  plans_.emplace(desc, std::move(owned));

  t->desc = desc;
  t->schema = this;
  t->name = desc->full_name();
  t->isMapEntry = desc->options().map_entry();
  // Takes over hooks set before this plan existed; SetHook updates the plans that already do.
  if (auto h = hooks_.find(t->name); h != hooks_.end()) {
    t->decodeHook = h->second.first;
    t->encodeHook = h->second.second;
  }
  std::vector<const gpb::FieldDescriptor*> fds;
  for (int i = 0; i < desc->field_count(); ++i) fds.push_back(desc->field(i));
  // The descriptor lists fields as declared. FindNumber's search and the table size taken from the
  // last field both need number order.
  std::sort(fds.begin(), fds.end(), [](auto* a, auto* b) { return a->number() < b->number(); });
  t->oneofMembers.resize(static_cast<size_t>(desc->real_oneof_decl_count()));
  bool proto3 = Proto3(desc->file());
  for (const gpb::FieldDescriptor* fd : fds) {
    FieldInfo f;
    f.fd = fd;
    f.name = fd->name();
    f.number = static_cast<uint32_t>(fd->number());
    f.type = fd->type();
    f.wireType = WireTypeOf(f.type);
    f.repeated = fd->is_repeated();
    f.isMap = fd->is_map();
    // A proto3 file built as proto2 loses the packed default of proto3. It is restored here unless
    // the file sets the option itself.
    f.packed = fd->is_packed() || (proto3 && fd->is_packable() && !fd->options().has_packed() &&
                                   desc->file()->syntax() != gpb::FileDescriptor::SYNTAX_PROTO3);
    f.packable = f.repeated && f.wireType != 2 && f.wireType != 3;
    f.required = fd->is_required();
    t->hasRequired = t->hasRequired || f.required;
    bool message = fd->cpp_type() == gpb::FieldDescriptor::CPPTYPE_MESSAGE;
    f.message = message;
    f.implicitPresence = !f.repeated && !message && !fd->has_presence();
    // A oneof member has explicit presence in proto3 too, so it is left out; this includes an
    // optional field that kept its one-member oneof.
    if (proto3 && !f.repeated && !message && fd->containing_oneof() == nullptr)
      f.implicitPresence = true;  // a proto3 file built as proto2
    f.utf8 = f.type == gpb::FieldDescriptor::TYPE_STRING && proto3;
    if (fd->cpp_type() == gpb::FieldDescriptor::CPPTYPE_ENUM) {
      f.enumType = fd->enum_type();
      // A placeholder stands for a type that was missing when the file was built. A later file in
      // the same pool may have defined it, so it is looked up by name; the pointer is null if none
      // did.
      if (f.enumType->is_placeholder())
        f.enumType = pool_->FindEnumTypeByName(f.enumType->full_name());
      f.typeName = fd->enum_type()->full_name();
    }
    if (message) {
      f.subDesc = fd->message_type();
      f.typeName = f.subDesc->full_name();
      if (f.subDesc->is_placeholder()) f.subDesc = pool_->FindMessageTypeByName(f.typeName);
    }
    if (const gpb::OneofDescriptor* o = fd->real_containing_oneof()) {
      f.oneof = o->index();
      // The field is not in the vector yet, so the current size is the index it will get.
      t->oneofMembers[static_cast<size_t>(f.oneof)].push_back(static_cast<int>(t->fields.size()));
    }
    if (f.repeated) f.repSlot = t->repeatedCount++;
    // Field 5 as a string gives 5 << 3 | 2 = 42, one byte; field 16 gives 130, two bytes. A field
    // number has at most 29 bits, so the tag fits 32 bits and five varint bytes.
    f.tagLen = static_cast<uint8_t>(PutVarint(f.tag, (f.number << 3) | f.wireType));
    f.packedTagLen = static_cast<uint8_t>(PutVarint(f.packedTag, (f.number << 3) | 2));
    int index = static_cast<int>(t->fields.size());
    // Singular messages and oneof members are in neither list: a filled-in oneof member would look
    // as if it had been set.
    if (!f.repeated && !message && f.oneof < 0) {
      if (f.implicitPresence || fd->has_default_value()) t->autoDefaults.push_back(index);
      t->useDefaults.push_back(index);
    } else if (f.repeated) {
      t->useDefaults.push_back(index);
    }
    t->fields.push_back(std::move(f));
  }
  // The last field has the highest number. The limit also keeps each index within int16_t, as
  // there cannot be more fields than numbers.
  if (!t->fields.empty() && t->fields.back().number <= kMaxDirectNumber) {
    t->byNumber.assign(t->fields.back().number + 1, -1);
    for (size_t i = 0; i < t->fields.size(); ++i)
      t->byNumber[t->fields[i].number] = static_cast<int16_t>(i);
  }
  return t;
}

void Schema::ForEachType(const std::function<void(const gpb::Descriptor*)>& onMessage,
                         const std::function<void(const gpb::EnumDescriptor*)>& onEnum) const {
  std::function<void(const gpb::EnumDescriptor*)> en = [&](const gpb::EnumDescriptor* e) {
    onEnum(e);
  };
  std::function<void(const gpb::Descriptor*)> msg = [&](const gpb::Descriptor* d) {
    // A type is reported before those nested in it, and the nested ones include the entry types of
    // maps. The callbacks must not load or clear anything, as files_ and the pool are being
    // walked.
    onMessage(d);
    for (int i = 0; i < d->enum_type_count(); ++i) en(d->enum_type(i));
    for (int i = 0; i < d->nested_type_count(); ++i) msg(d->nested_type(i));
  };
  for (const auto& [name, bytes] : files_) {
    const gpb::FileDescriptor* fd = pool_->FindFileByName(name);
    if (fd == nullptr) continue;
    for (int i = 0; i < fd->enum_type_count(); ++i) en(fd->enum_type(i));
    for (int i = 0; i < fd->message_type_count(); ++i) msg(fd->message_type(i));
  }
}

int Schema::SetHook(const std::string& type, bool encode, int ref) {
  auto& slot = hooks_.try_emplace(type, kNoRef, kNoRef).first->second;
  int& which = encode ? slot.second : slot.first;
  int previous = which;
  which = ref;
  if (pool_->FindEnumTypeByName(type) != nullptr)
    enumHooks_ += (ref != kNoRef) - (previous != kNoRef);
  // Plans hold their own copy of the reference, so existing ones are updated along with the map.
  for (auto& [desc, plan] : plans_)
    if (plan->name == type) (encode ? plan->encodeHook : plan->decodeHook) = ref;
  return previous;
}

int Schema::Hook(const std::string& type, bool encode) const {
  auto it = hooks_.find(type);
  if (it == hooks_.end()) return kNoRef;
  return encode ? it->second.second : it->second.first;
}

// Hands the references over to the caller, with unset ones left out.
std::vector<int> Schema::TakeAllHooks() {
  std::vector<int> refs;
  for (auto& [name, pair] : hooks_) {
    if (pair.first != kNoRef) refs.push_back(pair.first);
    if (pair.second != kNoRef) refs.push_back(pair.second);
  }
  hooks_.clear();
  enumHooks_ = 0;
  // Existing plans must forget the references too, or they would go on using ones the caller may
  // have released.
  for (auto& [desc, plan] : plans_) plan->decodeHook = plan->encodeHook = kNoRef;
  return refs;
}

}  // namespace lua::modules::pbs
