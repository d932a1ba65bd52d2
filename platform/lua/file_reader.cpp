/*
 * Maps Lua module names to files on disk and reads them. A directory is stored as a pattern such
 * as "scripts/?.lua"; a lookup turns the module name into a relative path, puts it in place of the
 * "?" in each pattern in turn and takes the first regular file. When that fails, the same patterns
 * give the list of tried paths and a hint about a name differing only in case. Readers form a
 * stack linked by previous_, with g_instance as its top.
 */
#include "platform/lua/file_reader.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace lua {
namespace {

FileReader* g_instance = nullptr;

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

FileReader::FileReader() : previous_(g_instance) {
  g_instance = this;
}

FileReader::~FileReader() {
  // With readers A, B and C built in that order, destroying C brings back B. Destroying B first
  // points C at A, so the end of C then restores A.
  if (g_instance == this) {
    g_instance = previous_;
  } else {
    // Destroyed out of order: unlink from the chain so no one restores a dead reader.
    for (FileReader* r = g_instance; r; r = r->previous_)
      if (r->previous_ == this) r->previous_ = previous_;
  }
}

FileReader& FileReader::Instance() {
  if (!g_instance) {
    static FileReader* fallback = new FileReader();  // lives to the end of the process
    if (!g_instance) g_instance = fallback;
  }
  return *g_instance;
}

// In development mode "mods/ui" gives "mods/ui/?.lua". An empty dir gives a bare "?.lua", relative
// to the working directory.
std::string FileReader::MakePattern(std::string_view dir) const {
  std::string p(dir);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (!p.empty() && p.back() != '/') p.push_back('/');
  p += developmentMode_ ? "?.lua" : "?.lua.bytes";
  return p;
}

bool FileReader::AddSearchPath(std::string_view dir, bool front) {
  std::string pattern = MakePattern(dir);
  // A directory already listed keeps its place, even when front is set.
  if (std::find(patterns_.begin(), patterns_.end(), pattern) != patterns_.end()) return false;
  if (front)
    patterns_.insert(patterns_.begin(), std::move(pattern));
  else
    patterns_.push_back(std::move(pattern));
  return true;
}

bool FileReader::RemoveSearchPath(std::string_view dir) {
  // The pattern is rebuilt under the current mode, so a directory added in the other mode does not
  // match.
  auto it = std::find(patterns_.begin(), patterns_.end(), MakePattern(dir));
  if (it == patterns_.end()) return false;
  patterns_.erase(it);
  return true;
}

void FileReader::SetSourceName(std::string_view dir, std::string_view shownAs) {
  std::string d(dir);
  std::replace(d.begin(), d.end(), '\\', '/');
  // The closing slash keeps "lua/" from also matching files under "lua2/".
  if (!d.empty() && d.back() != '/') d.push_back('/');
  std::string shown(shownAs);
  if (!shown.empty() && shown.back() != '/') shown.push_back('/');
  for (auto& entry : sourceNames_)
    if (entry.first == d) {
      entry.second = std::move(shown);
      return;
    }
  sourceNames_.emplace_back(std::move(d), std::move(shown));
}

std::string FileReader::SourceName(std::string_view path) const {
  const std::pair<std::string, std::string>* best = nullptr;
  for (const auto& entry : sourceNames_)
    if (path.substr(0, entry.first.size()) == entry.first &&
        (!best || entry.first.size() > best->first.size()))
      best = &entry;
  if (!best) return std::string(path);
  // With "/data/lua/" shown as "Assets/Lua/", "/data/lua/ui/Shop.lua.bytes" becomes
  // "Assets/Lua/ui/Shop.lua.bytes", and cutting the six characters of ".bytes" below leaves
  // "Assets/Lua/ui/Shop.lua".
  std::string name = best->second + std::string(path.substr(best->first.size()));
  constexpr std::string_view kInstalled = ".lua.bytes";
  if (name.size() > kInstalled.size() &&
      name.compare(name.size() - kInstalled.size(), kInstalled.size(), kInstalled) == 0)
    name.resize(name.size() - 6);
  return name;
}

std::string FileReader::ModulePath(std::string_view name) {
  std::string n(name);
  // The extension must go before dots become slashes, or "ui.Shop.lua" would turn into
  // "ui/Shop/lua" instead of "ui/Shop".
  for (std::string_view ext : {std::string_view(".lua.bytes"), std::string_view(".lua")}) {
    if (n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0) {
      n.resize(n.size() - ext.size());
      break;
    }
  }
  // Every dot is a separator, so ".." can never climb out of a search directory.
  std::replace(n.begin(), n.end(), '.', '/');
  return n;
}

namespace {

std::string Substitute(const std::string& pattern, const std::string& rel) {
  std::string path;
  path.reserve(pattern.size() + rel.size());
  for (char c : pattern) {
    if (c == '?')
      path += rel;
    else
      path.push_back(c);
  }
  return path;
}

// The entry of `dir` named `name` but for case, or empty.
std::string EntryIgnoringCase(const std::string& dir, const std::string& name) {
  // With an error code, a directory that cannot be opened gives an empty range instead of
  // throwing, so the result is simply empty.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
    const std::string found = entry.path().filename().string();
    if (found.size() == name.size() && ::strcasecmp(found.c_str(), name.c_str()) == 0) return found;
  }
  return {};
}

}  // namespace

std::string FileReader::FindFile(std::string_view name) const {
  if (name.empty()) return {};
  std::string rel = ModulePath(name);
  for (const std::string& pattern : patterns_) {
    std::string path = Substitute(pattern, rel);
    // Pattern order is the priority, and a directory that happens to have the name is passed over.
    if (IsRegularFile(path)) return path;
  }
  return {};
}

std::vector<std::string> FileReader::Candidates(std::string_view name) const {
  std::vector<std::string> paths;
  if (name.empty()) return paths;
  const std::string rel = ModulePath(name);
  for (const std::string& pattern : patterns_) paths.push_back(Substitute(pattern, rel));
  return paths;
}

std::string FileReader::CaseMismatch(std::string_view name) const {
  if (name.empty()) return {};
  const std::string rel = ModulePath(name);
  for (const std::string& pattern : patterns_) {
    const size_t mark = pattern.find('?');
    if (mark == std::string::npos) continue;
    // Walk the name's components below the search directory, matching each without case.
    std::string path = pattern.substr(0, mark);
    // For "ui.Shop" and "scripts/?.lua" this is "ui/Shop.lua", looked up as "ui" in "scripts/" and
    // then "Shop.lua" in "scripts/ui/". Each step appends the spelling found on disk.
    const std::string wanted = rel + pattern.substr(mark + 1);
    bool differs = false, found = true;
    size_t start = 0;
    while (found && start <= wanted.size()) {
      const size_t slash = wanted.find('/', start);
      const std::string part =
          wanted.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      const std::string entry = EntryIgnoringCase(path, part);
      found = !entry.empty();
      differs = differs || entry != part;
      path += entry;
      if (slash == std::string::npos) break;
      path += '/';
      start = slash + 1;
    }
    // A path whose parts all match exactly is not a case mismatch, so differs must be set too.
    if (found && differs && IsRegularFile(path)) return path;
  }
  return {};
}

std::string FileReader::NotFoundDetail(std::string_view name) const {
  std::string detail;
  for (const std::string& path : Candidates(name)) detail += "\n\tno file '" + path + "'";
  if (patterns_.empty()) detail += "\n\tno search path is set";
  const std::string near = CaseMismatch(name);
  if (!near.empty())
    detail +=
        "\n\tbut there is '" + near + "': the case differs, and file names are case-sensitive";
  return detail;
}

std::optional<std::string> FileReader::ReadFile(std::string_view name) {
  // FindFile is virtual, so a derived reader that overrides it also redirects reading.
  std::string path = FindFile(name);
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // An empty file gives an empty string, which callers can tell from nullopt.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace lua
