// The file reader through which the binding layer reads Lua files by module name.
//
// One instance serves the process: a FileReader registers itself as the instance when it is
// constructed (the host derives its loader from it), and the previous one comes back when it is
// destroyed. Without a registered reader a default one is used. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lua {

class FileReader {
 public:
  FileReader();
  virtual ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  static FileReader& Instance();

  // Development mode reads "?.lua" sources; otherwise "?.lua.bytes". Applies to search paths
  // added afterwards.
  void SetDevelopmentMode(bool on) { developmentMode_ = on; }
  bool DevelopmentMode() const { return developmentMode_; }

  // Adds a search directory as a pattern (see State::AddSearchPath); false when already present.
  bool AddSearchPath(std::string_view dir, bool front = false);
  bool RemoveSearchPath(std::string_view dir);
  void ClearSearchPaths() { patterns_.clear(); }
  const std::vector<std::string>& SearchPatterns() const { return patterns_; }
  // The pattern for a directory under the current mode.
  std::string MakePattern(std::string_view dir) const;

  // The first existing file for a module name ("a.b" -> "a/b" in each pattern); empty when none.
  virtual std::string FindFile(std::string_view name) const;
  // Every path FindFile tries for a name, in order (what a "not found" message lists).
  std::vector<std::string> Candidates(std::string_view name) const;
  // A file that would have been found but for the case of its name ("main.lua" for "Main"):
  // file names are case-sensitive here, unlike on the desktops games are often written on.
  // Empty when there is none.
  std::string CaseMismatch(std::string_view name) const;
  // "\n\tno file '<path>'" for each candidate, then the case mismatch when there is one.
  std::string NotFoundDetail(std::string_view name) const;

  // The whole content of the file found for name; nullopt when none is found or it cannot be read.
  virtual std::optional<std::string> ReadFile(std::string_view name);

  // Files found below `dir` are named `shownAs` + their path below it in chunk names, so messages
  // name the file a developer edits ("Assets/GameRes/Lua/ui/Shop.lua") rather than where it was
  // read from; an installed "x.lua.bytes" is shown as "x.lua". The longest matching dir wins.
  void SetSourceName(std::string_view dir, std::string_view shownAs);
  // The name a found file is shown by: its source name, else the path as it is.
  std::string SourceName(std::string_view path) const;

  // Module name to relative path: a trailing ".lua"/".lua.bytes" is dropped, "." becomes "/".
  static std::string ModulePath(std::string_view name);

 private:
  std::vector<std::string> patterns_;
  std::vector<std::pair<std::string, std::string>> sourceNames_;  // dir with "/", shown as
  bool developmentMode_ = true;
  FileReader* previous_ = nullptr;
};

}  // namespace lua
