#include "platform/lua/file_reader.h"

#include <sys/stat.h>
#include <algorithm>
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

std::string FileReader::MakePattern(std::string_view dir) const {
  std::string p(dir);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (!p.empty() && p.back() != '/') p.push_back('/');
  p += developmentMode_ ? "?.lua" : "?.lua.bytes";
  return p;
}

bool FileReader::AddSearchPath(std::string_view dir, bool front) {
  std::string pattern = MakePattern(dir);
  if (std::find(patterns_.begin(), patterns_.end(), pattern) != patterns_.end()) return false;
  if (front)
    patterns_.insert(patterns_.begin(), std::move(pattern));
  else
    patterns_.push_back(std::move(pattern));
  return true;
}

bool FileReader::RemoveSearchPath(std::string_view dir) {
  auto it = std::find(patterns_.begin(), patterns_.end(), MakePattern(dir));
  if (it == patterns_.end()) return false;
  patterns_.erase(it);
  return true;
}

void FileReader::SetSourceName(std::string_view dir, std::string_view shownAs) {
  std::string d(dir);
  std::replace(d.begin(), d.end(), '\\', '/');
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
  std::string name = best->second + std::string(path.substr(best->first.size()));
  constexpr std::string_view kInstalled = ".lua.bytes";
  if (name.size() > kInstalled.size() &&
      name.compare(name.size() - kInstalled.size(), kInstalled.size(), kInstalled) == 0)
    name.resize(name.size() - 6);
  return name;
}

std::string FileReader::ModulePath(std::string_view name) {
  std::string n(name);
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

std::string FileReader::FindFile(std::string_view name) const {
  if (name.empty()) return {};
  std::string rel = ModulePath(name);
  for (const std::string& pattern : patterns_) {
    std::string path;
    path.reserve(pattern.size() + rel.size());
    for (char c : pattern) {
      if (c == '?')
        path += rel;
      else
        path.push_back(c);
    }
    if (IsRegularFile(path)) return path;
  }
  return {};
}

std::optional<std::string> FileReader::ReadFile(std::string_view name) {
  std::string path = FindFile(name);
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace lua
