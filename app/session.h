// Recorded sessions: what a device did to a running game (pointer, text, focus, pause,
// acceleration, location, ad and plugin events) frame by frame, with each frame's delta time, as
// JSON lines (docs/record-replay.md). `apphost run --record` writes one; `apphost run --replay`
// plays one back headless on a manual clock.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/device/input.h"
#include "platform/engine/device/profile.h"

namespace apphost {

struct SessionEvent {
  enum class Type { Pointer, Text, Focus, Pause, Acceleration, Location, Ad, Plugin, Key };
  Type type = Type::Pointer;
  std::uint64_t frame = 0;  // the frame whose Input phase sees it
  engine::PointerKind pointer = engine::PointerKind::Move;
  float x = 0, y = 0, z = 0;  // pointer position (screen pixels, bottom left), acceleration
  int id = -1;
  bool value = false;  // focus, pause, key down
  std::string text;    // typed text; ad or plugin event name; key name
  std::string detail;  // ad unit ("kind/placement") or plugin message argument
  engine::LocationSettings location;
  nlohmann::json locationFields;  // read from a file: only these change the current settings
};

// The largest screen side --size takes, and a recording's header may name.
inline constexpr int kMaxScreenSide = 16384;
// The largest recording --replay reads (about a week of frames at 60 per second).
inline constexpr std::uint64_t kMaxRecordingBytes = 1ull << 30;

// What a recording starts with: how the game was run and what seeded its randomness.
struct SessionHeader {
  int version = 1;
  std::string game;
  std::string platform;
  int width = 0, height = 0;
  std::uint64_t seed = 0;
  double epoch = 0;       // the wall clock at the first frame
  nlohmann::json device;  // the device profile's contents, null without one
  bool debug = false;     // development mode: the project's sources, nothing installed
  double splash = 1.0;    // the logo's seconds on screen
  std::map<std::string, std::string> args;  // --arg key=value
};

// Applies one event to the running game the way a device does: input through the engine's
// injection, text to the focused field, location settings to the application. Ad and plugin
// events are notes (the stepped SDK stand-ins raise them again from the game's own calls).
void ApplyEvent(const SessionEvent& event);

// The location fields `l` gives (as a device profile or a recording writes them) over `s`; the
// ones left out keep their values. Throws on a field of the wrong type.
engine::LocationSettings MergeLocation(engine::LocationSettings s, const nlohmann::json& l);

class SessionRecorder {
 public:
  // Starts the file with its header; false, with the reason, when it cannot be written.
  bool Open(const std::string& path, const SessionHeader& header, std::string* error);
  void Event(const SessionEvent& event);
  void Frame(std::uint64_t frame, double dt);
  // Flushes; false when something was lost on the way.
  bool Close(std::string* error);
  bool isOpen() const { return out_.is_open(); }

 private:
  void Write(const nlohmann::ordered_json& line);
  std::ofstream out_;
  std::string path_;
};

struct Session {
  SessionHeader header;
  std::vector<double> deltas;        // deltas[i]: frame i + 1
  std::vector<SessionEvent> events;  // in recorded order
};

// Reads a recording; false, with the reason naming the file and line, when it is malformed.
// Only regular files of at most kMaxRecordingBytes are read.
bool ReadSession(const std::string& path, Session* session, std::string* error);

}  // namespace apphost
