#include "platform/lua/modules/pb_schema.h"

#include <algorithm>

#include <google/protobuf/descriptor.pb.h>

namespace lua::modules::pbs {

namespace {

constexpr int kNoRef = -2;  // LUA_NOREF, without pulling Lua into this file
constexpr uint32_t kMaxDirectNumber = 4096;

std::string_view StripDot(std::string_view name) {
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  return name;
}

uint8_t PutVarint(char* out, uint32_t v) {
  uint8_t n = 0;
  while (v >= 0x80) {
    out[n++] = static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out[n++] = static_cast<char>(v);
  return n;
}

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

// Reads a varint at `p`; false when it runs past `end` or over ten bytes.
bool ReadVarint(const uint8_t*& p, const uint8_t* end, uint64_t* out) {
  uint64_t v = 0;
  for (int shift = 0; shift < 70; shift += 7) {
    if (p >= end) return false;
    uint8_t b = *p++;
    v |= static_cast<uint64_t>(b & 0x7f) << shift;
    if ((b & 0x80) == 0) {
      *out = v;
      return true;
    }
  }
  return false;
}

struct Entry {
  size_t offset;
  std::string_view bytes;
};

// The length-delimited field-1 entries of a top-level set. False (with the offset of the bad
// field) when the data is not well-formed wire data.
bool ScanSet(std::string_view data, std::vector<Entry>* entries, bool* onlyFiles, size_t* bad) {
  const auto* begin = reinterpret_cast<const uint8_t*>(data.data());
  const uint8_t* p = begin;
  const uint8_t* end = begin + data.size();
  *onlyFiles = true;
  while (p < end) {
    const uint8_t* start = p;
    *bad = static_cast<size_t>(start - begin);
    uint64_t tag, v;
    if (!ReadVarint(p, end, &tag) || (tag >> 3) == 0) return false;
    switch (tag & 7) {
      case 0:
        if (!ReadVarint(p, end, &v)) return false;
        break;
      case 1:
        if (end - p < 8) return false;
        p += 8;
        break;
      case 5:
        if (end - p < 4) return false;
        p += 4;
        break;
      case 2:
        if (!ReadVarint(p, end, &v) || v > static_cast<uint64_t>(end - p)) return false;
        if ((tag >> 3) == 1)
          entries->push_back({*bad, std::string_view(reinterpret_cast<const char*>(p), v)});
        p += v;
        break;
      default:
        return false;  // groups never appear at the top of a set
    }
    if ((tag >> 3) != 1 || (tag & 7) != 2) *onlyFiles = false;
  }
  return true;
}

}  // namespace

const FieldInfo* TypeInfo::FindNumber(uint32_t number) const {
  if (!byNumber.empty()) {
    if (number >= byNumber.size() || byNumber[number] < 0) return nullptr;
    return &fields[static_cast<size_t>(byNumber[number])];
  }
  auto it = std::lower_bound(fields.begin(), fields.end(), number,
                             [](const FieldInfo& f, uint32_t n) { return f.number < n; });
  return it != fields.end() && it->number == number ? &*it : nullptr;
}

Schema::Schema() : pool_(std::make_unique<gpb::DescriptorPool>()) {}

Schema::~Schema() {
  plans_.clear();
  pool_.reset();
}

void Schema::ResetPlans() {
  byName_.clear();
  plans_.clear();
}

void Schema::Clear() {
  ResetPlans();
  files_.clear();
  hidden_.clear();
  pool_ = std::make_unique<gpb::DescriptorPool>();
}

void Schema::Clear(std::string_view name) {
  hidden_.insert(std::string(StripDot(name)));
  byName_.clear();
}

bool Schema::Hidden(const std::string& fullName) const {
  if (hidden_.empty()) return false;
  for (size_t dot = fullName.find('.'); dot != std::string::npos; dot = fullName.find('.', dot + 1))
    if (hidden_.count(fullName.substr(0, dot)) != 0) return true;
  return hidden_.count(fullName) != 0;
}

bool Schema::Load(std::string_view bytes, size_t* position, std::string* error) {
  *position = 0;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    *error = "descriptor data too large";
    return false;
  }
  // A one-file set also parses as a FileDescriptorProto (its name would be the file's bytes),
  // while a FileDescriptorProto read as a set gives files without names. So data whose entries
  // are all named files is a set, and anything else is tried as a single file.
  std::vector<Entry> entries;
  bool onlyFiles = false;
  size_t bad = 0;
  bool wellFormed = ScanSet(bytes, &entries, &onlyFiles, &bad);
  std::vector<std::pair<size_t, gpb::FileDescriptorProto>> incoming;
  if (wellFormed && onlyFiles && !entries.empty()) {
    for (const Entry& e : entries) {
      gpb::FileDescriptorProto file;
      if (!file.ParseFromArray(e.bytes.data(), static_cast<int>(e.bytes.size())) ||
          file.name().empty()) {
        incoming.clear();
        break;
      }
      incoming.emplace_back(e.offset, std::move(file));
    }
  }
  if (incoming.empty()) {
    gpb::FileDescriptorProto file;
    if (bytes.empty() || !file.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())) ||
        file.name().empty()) {
      *position = wellFormed ? 0 : bad;
      *error = bytes.empty()
                   ? "not a descriptor set: empty data"
                   : "not a descriptor set: malformed data at byte " + std::to_string(*position);
      return false;
    }
    incoming.emplace_back(0, std::move(file));
  }

  // The kept files with the incoming ones in place (or appended), each with its offset in
  // `bytes` when it came from there.
  std::vector<std::pair<std::string, std::string>> files = files_;
  std::vector<size_t> offsets(files.size(), 0);
  bool changed = false;
  for (auto& [offset, file] : incoming) {
    std::string serialized = file.SerializeAsString();
    const std::string& name = file.name();  // lambdas cannot capture structured bindings in clang 14
    auto it = std::find_if(files.begin(), files.end(),
                           [&](const auto& f) { return f.first == name; });
    if (it == files.end()) {
      files.emplace_back(file.name(), std::move(serialized));
      offsets.push_back(offset);
      changed = true;
    } else if (it->second != serialized) {
      it->second = std::move(serialized);
      offsets[static_cast<size_t>(it - files.begin())] = offset;
      changed = true;
    }
  }

  if (changed) {
    std::vector<gpb::FileDescriptorProto> protos(files.size());
    for (size_t i = 0; i < files.size(); ++i) protos[i].ParseFromString(files[i].second);
    auto pool = std::make_unique<gpb::DescriptorPool>();
    // Dependency order, whatever the order in the set.
    std::vector<size_t> pending(files.size());
    for (size_t i = 0; i < pending.size(); ++i) pending[i] = i;
    while (!pending.empty()) {
      bool progress = false;
      for (auto it = pending.begin(); it != pending.end();) {
        const gpb::FileDescriptorProto& file = protos[*it];
        bool ready = std::all_of(file.dependency().begin(), file.dependency().end(),
                                 [&](const std::string& d) { return pool->FindFileByName(d); });
        if (!ready) {
          ++it;
          continue;
        }
        FirstErrorCollector collector;
        if (pool->BuildFileCollectingErrors(file, &collector) == nullptr) {
          *position = offsets[*it];
          *error = "cannot load descriptors: " +
                   (collector.error.empty() ? "cannot build " + file.name() : collector.error);
          return false;
        }
        it = pending.erase(it);
        progress = true;
      }
      if (!progress) {
        // Whatever is left imports a file that nobody supplies; building it names the import.
        FirstErrorCollector collector;
        pool->BuildFileCollectingErrors(protos[pending.front()], &collector);
        *position = offsets[pending.front()];
        *error = "cannot load descriptors: " +
                 (collector.error.empty() ? files[pending.front()].first + ": missing import"
                                          : collector.error);
        return false;
      }
    }
    ResetPlans();
    pool_ = std::move(pool);
    files_ = std::move(files);
  }

  // A loaded file brings back whatever of it was cleared by name.
  if (!hidden_.empty()) {
    for (auto& [offset, file] : incoming) {
      const gpb::FileDescriptor* fd = pool_->FindFileByName(file.name());
      std::function<void(const gpb::Descriptor*)> unhide = [&](const gpb::Descriptor* d) {
        hidden_.erase(d->full_name());
        for (int i = 0; i < d->nested_type_count(); ++i) unhide(d->nested_type(i));
        for (int i = 0; i < d->enum_type_count(); ++i) hidden_.erase(d->enum_type(i)->full_name());
      };
      for (int i = 0; i < fd->message_type_count(); ++i) unhide(fd->message_type(i));
      for (int i = 0; i < fd->enum_type_count(); ++i) hidden_.erase(fd->enum_type(i)->full_name());
    }
    byName_.clear();
  }
  *position = bytes.size();
  return true;
}

TypeInfo* Schema::FindMessage(std::string_view name) {
  auto it = byName_.find(name);
  if (it != byName_.end()) return it->second;
  const gpb::Descriptor* desc = pool_->FindMessageTypeByName(std::string(StripDot(name)));
  if (desc == nullptr || Hidden(desc->full_name())) return nullptr;
  TypeInfo* plan = Plan(desc);
  byName_.emplace(std::string(name), plan);
  return plan;
}

const gpb::EnumDescriptor* Schema::FindEnum(std::string_view name) const {
  const gpb::EnumDescriptor* e = pool_->FindEnumTypeByName(std::string(StripDot(name)));
  return e != nullptr && !Hidden(e->full_name()) ? e : nullptr;
}

TypeInfo* Schema::Plan(const gpb::Descriptor* desc) {
  auto found = plans_.find(desc);
  if (found != plans_.end()) return found->second.get();
  auto owned = std::make_unique<TypeInfo>();
  TypeInfo* t = owned.get();
  plans_.emplace(desc, std::move(owned));  // first, so recursive types find themselves

  t->desc = desc;
  t->name = desc->full_name();
  t->isMapEntry = desc->options().map_entry();
  if (auto h = hooks_.find(t->name); h != hooks_.end()) {
    t->decodeHook = h->second.first;
    t->encodeHook = h->second.second;
  }
  std::vector<const gpb::FieldDescriptor*> fds;
  for (int i = 0; i < desc->field_count(); ++i) fds.push_back(desc->field(i));
  std::sort(fds.begin(), fds.end(), [](auto* a, auto* b) { return a->number() < b->number(); });
  t->oneofMembers.resize(static_cast<size_t>(desc->real_oneof_decl_count()));
  bool proto3 = desc->file()->syntax() == gpb::FileDescriptor::SYNTAX_PROTO3;
  for (const gpb::FieldDescriptor* fd : fds) {
    FieldInfo f;
    f.fd = fd;
    f.name = fd->name();
    f.number = static_cast<uint32_t>(fd->number());
    f.type = fd->type();
    f.wireType = WireTypeOf(f.type);
    f.repeated = fd->is_repeated();
    f.isMap = fd->is_map();
    f.packed = fd->is_packed();
    f.packable = f.repeated && f.wireType != 2 && f.wireType != 3;
    f.required = fd->is_required();
    t->hasRequired = t->hasRequired || f.required;
    bool message = fd->cpp_type() == gpb::FieldDescriptor::CPPTYPE_MESSAGE;
    f.implicitPresence = !f.repeated && !message && !fd->has_presence();
    f.utf8 = f.type == gpb::FieldDescriptor::TYPE_STRING && proto3;
    if (fd->cpp_type() == gpb::FieldDescriptor::CPPTYPE_ENUM) {
      f.enumType = fd->enum_type();
      f.closedEnum = f.enumType->file()->syntax() != gpb::FileDescriptor::SYNTAX_PROTO3;
    }
    if (const gpb::OneofDescriptor* o = fd->real_containing_oneof()) {
      f.oneof = o->index();
      t->oneofMembers[static_cast<size_t>(f.oneof)].push_back(static_cast<int>(t->fields.size()));
    }
    if (f.repeated) f.repSlot = t->repeatedCount++;
    f.tagLen = PutVarint(f.tag, (f.number << 3) | f.wireType);
    f.packedTagLen = PutVarint(f.packedTag, (f.number << 3) | 2);
    int index = static_cast<int>(t->fields.size());
    if (!f.repeated && !message && f.oneof < 0) {
      if (f.implicitPresence || fd->has_default_value()) t->autoDefaults.push_back(index);
      t->useDefaults.push_back(index);
    } else if (f.repeated) {
      t->useDefaults.push_back(index);
    }
    t->fields.push_back(std::move(f));
  }
  if (!t->fields.empty() && t->fields.back().number <= kMaxDirectNumber) {
    t->byNumber.assign(t->fields.back().number + 1, -1);
    for (size_t i = 0; i < t->fields.size(); ++i)
      t->byNumber[t->fields[i].number] = static_cast<int16_t>(i);
  }
  for (FieldInfo& f : t->fields)
    if (f.fd->cpp_type() == gpb::FieldDescriptor::CPPTYPE_MESSAGE)
      f.sub = Plan(f.fd->message_type());
  return t;
}

void Schema::ForEachType(const std::function<void(const gpb::Descriptor*)>& onMessage,
                         const std::function<void(const gpb::EnumDescriptor*)>& onEnum) const {
  std::function<void(const gpb::EnumDescriptor*)> en = [&](const gpb::EnumDescriptor* e) {
    if (!Hidden(e->full_name())) onEnum(e);
  };
  std::function<void(const gpb::Descriptor*)> msg = [&](const gpb::Descriptor* d) {
    if (Hidden(d->full_name())) return;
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
  for (auto& [desc, plan] : plans_)
    if (plan->name == type) (encode ? plan->encodeHook : plan->decodeHook) = ref;
  return previous;
}

int Schema::Hook(const std::string& type, bool encode) const {
  auto it = hooks_.find(type);
  if (it == hooks_.end()) return kNoRef;
  return encode ? it->second.second : it->second.first;
}

std::vector<int> Schema::TakeAllHooks() {
  std::vector<int> refs;
  for (auto& [name, pair] : hooks_) {
    if (pair.first != kNoRef) refs.push_back(pair.first);
    if (pair.second != kNoRef) refs.push_back(pair.second);
  }
  hooks_.clear();
  for (auto& [desc, plan] : plans_) plan->decodeHook = plan->encodeHook = kNoRef;
  return refs;
}

}  // namespace lua::modules::pbs
