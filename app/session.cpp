/*
 * Writes a running game's events and frame times as one JSON object per line, reads such a file
 * back with strict checks, and feeds single events into the engine. On the way out,
 * SessionRecorder passes each event through EventJson; on the way in, ReadSession passes each
 * event line through EventFrom, so the key names in those two functions must agree. The order of
 * lines carries meaning: the header first, then each frame's events before the line that closes
 * that frame. The readers report bad input by throwing, and ReadSession turns that into a message
 * with path and line number.
 */
#include "app/session.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/base/file_io.h"
#include "platform/engine/ui/ui_input_field.h"

namespace apphost {
namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;  // lines keep "type" and "frame" first

// Indexed by the numeric value of SessionEvent::Type, so a new enumerator needs its name at the
// same position. EventFrom compares against the same strings as literals and has to be extended
// too.
constexpr const char* kTypeNames[] = {"pointer",  "text", "focus",  "pause", "acceleration",
                                      "location", "ad",   "plugin", "key"};
// Indexed by the numeric value of engine::PointerKind; the order here has to follow that enum's.
constexpr const char* kPointerNames[] = {"down", "move", "up"};

// Every field is written, so a recorded location replays as a complete setting even though
// MergeLocation also accepts partial ones. The keys are the ones MergeLocation looks up.
ordered LocationJson(const engine::LocationSettings& s) {
  return {{"enabled", s.enabled},
          {"startSeconds", s.startSeconds},
          {"fails", s.fails},
          {"latitude", s.latitude},
          {"longitude", s.longitude},
          {"altitude", s.altitude},
          {"horizontalAccuracy", s.horizontalAccuracy},
          {"verticalAccuracy", s.verticalAccuracy},
          {"timestamp", s.timestamp}};
}

// The event struct shares its members between types, so the JSON key depends on the case: `text`
// goes out as "text", "method" or "key", and `value` as "value" or "down".
ordered EventJson(const SessionEvent& e) {
  ordered j = {{"type", kTypeNames[static_cast<int>(e.type)]}, {"frame", e.frame}};
  switch (e.type) {
    case SessionEvent::Type::Pointer:
      j["kind"] = kPointerNames[static_cast<int>(e.pointer)];
      j["x"] = e.x;
      j["y"] = e.y;
      j["id"] = e.id;
      break;
    case SessionEvent::Type::Text:
      j["text"] = e.text;
      break;
    case SessionEvent::Type::Focus:
    case SessionEvent::Type::Pause:
      j["value"] = e.value;
      break;
    case SessionEvent::Type::Acceleration:
      j["x"] = e.x;
      j["y"] = e.y;
      j["z"] = e.z;
      break;
    case SessionEvent::Type::Location:
      j["location"] = LocationJson(e.location);
      break;
    case SessionEvent::Type::Ad:
      j["unit"] = e.detail;
      break;
    case SessionEvent::Type::Plugin:
      j["method"] = e.text;
      j["arg"] = e.detail;
      break;
    case SessionEvent::Type::Key:
      j["key"] = e.text;
      j["down"] = e.value;
      break;
  }
  return j;
}

// The line's field of the given kind; throws a message naming the field otherwise.
const json& Field(const json& j, const char* name, json::value_t kind) {
  auto it = j.find(name);
  if (it == j.end()) throw std::runtime_error(std::string("missing \"") + name + "\"");
  // number_float stands for any number here: the parser gives 5 an integer type and 5.0 a float
  // type, and both must pass. The other kinds need an exact type match.
  const bool number = kind == json::value_t::number_float;
  if (number ? !it->is_number() : it->type() != kind)
    throw std::runtime_error(std::string("\"") + name + "\" must be a " +
                             (number                           ? "number"
                              : kind == json::value_t::boolean ? "boolean"
                              : kind == json::value_t::string  ? "string"
                              : kind == json::value_t::object  ? "object"
                                                               : "value"));
  // The reference points into `j`, so it is valid only as long as the caller keeps that object.
  return *it;
}

double Number(const json& j, const char* name) {
  return Field(j, name, json::value_t::number_float).get<double>();
}

// Positions and accelerations are floats: a number a float cannot hold would be written back
// as null (infinity) and not read again.
float FloatOf(const json& j, const char* name) {
  const double v = Number(j, name);
  // The bound is tested before the cast because 1e39 fits a double but not a float. Writing it as
  // a negated <= would also turn away NaN.
  if (!(std::fabs(v) <= std::numeric_limits<float>::max()))
    throw std::runtime_error(std::string("\"") + name +
                             "\" must be a number from -3.4e38 to 3.4e38");
  return static_cast<float>(v);
}

// As --size takes it: a whole number from 1 to kMaxScreenSide.
int ScreenSide(const json& j, const char* name) {
  const double v = Number(j, name);
  // The range is checked before the conversion to int. 1080 and 1080.0 both pass; 0, 1080.5 and
  // 16385 throw.
  if (!(v >= 1 && v <= kMaxScreenSide) || v != std::floor(v))
    throw std::runtime_error(std::string("the screen ") + name +
                             " must be a whole number from 1 to " + std::to_string(kMaxScreenSide) +
                             ", as --size takes it");
  return static_cast<int>(v);
}

// The seed as recorded: any whole number of 64 bits (a recording writes it as an integer).
std::uint64_t SeedOf(const json& j) {
  const json& v = Field(j, "seed", json::value_t::number_float);
  // Integers are taken directly because a double holds only 53 significant bits: 2^64 - 1 would
  // round up to 2^64 on the way through Number.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  const double d = v.get<double>();
  // Reached by negative integers and by numbers written with a fraction or exponent, such as 5.0.
  // The upper bound is strict because converting 2^64 itself to a 64-bit integer is undefined.
  if (!(d >= 0 && d < 18446744073709551616.0) || d != std::floor(d))
    throw std::runtime_error("\"seed\" must be a whole number from 0 to 2^64 - 1");
  return static_cast<std::uint64_t>(d);
}

std::uint64_t FrameOf(const json& j) {
  const double f = Number(j, "frame");
  // 9e15 lies just below 2^53, so each whole number that passes is held exactly by the double and
  // the cast loses nothing.
  if (f < 1 || f != std::floor(f) || f > 9e15)
    throw std::runtime_error("\"frame\" must be a whole number from 1");
  return static_cast<std::uint64_t>(f);
}

// Members that a type does not use keep their SessionEvent defaults, and extra keys in the line
// are ignored. Any missing, mistyped or out-of-range field throws.
SessionEvent EventFrom(const json& j, const std::string& type) {
  SessionEvent e;
  e.frame = FrameOf(j);
  if (type == "pointer") {
    e.type = SessionEvent::Type::Pointer;
    const std::string kind = Field(j, "kind", json::value_t::string).get<std::string>();
    if (kind == "down")
      e.pointer = engine::PointerKind::Down;
    else if (kind == "move")
      e.pointer = engine::PointerKind::Move;
    else if (kind == "up")
      e.pointer = engine::PointerKind::Up;
    else
      throw std::runtime_error("\"kind\" must be \"down\", \"move\" or \"up\"");
    e.x = FloatOf(j, "x");
    e.y = FloatOf(j, "y");
    // The id is optional, and a pointer line without one gets -1, the struct's own default.
    if (j.contains("id")) {
      const double id = Number(j, "id");
      // Checked before the cast, since converting a double outside int's range is undefined.
      if (!(id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max()) ||
          id != std::floor(id))
        throw std::runtime_error("\"id\" must be a whole number from -2^31 to 2^31 - 1");
      e.id = static_cast<int>(id);
    } else {
      e.id = -1;
    }
  } else if (type == "text") {
    e.type = SessionEvent::Type::Text;
    e.text = Field(j, "text", json::value_t::string).get<std::string>();
  } else if (type == "focus" || type == "pause") {
    e.type = type == "focus" ? SessionEvent::Type::Focus : SessionEvent::Type::Pause;
    e.value = Field(j, "value", json::value_t::boolean).get<bool>();
  } else if (type == "acceleration") {
    e.type = SessionEvent::Type::Acceleration;
    e.x = FloatOf(j, "x");
    e.y = FloatOf(j, "y");
    e.z = FloatOf(j, "z");
  } else if (type == "location") {
    e.type = SessionEvent::Type::Location;
    const json& l = Field(j, "location", json::value_t::object);
    e.location = MergeLocation(engine::LocationSettings{}, l);  // checks the fields' types now
    // Keeping the raw object makes ApplyEvent merge these fields into the settings in force at
    // replay time, instead of using the copy merged over defaults above.
    e.locationFields = l;
  } else if (type == "ad") {
    e.type = SessionEvent::Type::Ad;
    e.detail = Field(j, "unit", json::value_t::string).get<std::string>();
  } else if (type == "plugin") {
    e.type = SessionEvent::Type::Plugin;
    e.text = Field(j, "method", json::value_t::string).get<std::string>();
    e.detail = j.contains("arg") ? Field(j, "arg", json::value_t::string).get<std::string>() : "";
  } else if (type == "key") {
    e.type = SessionEvent::Type::Key;
    e.text = Field(j, "key", json::value_t::string).get<std::string>();
    // Names are checked while reading, so a bad key stops the load with its line number and
    // ApplyEvent never looks up an unknown key from a file.
    if (engine::KeyIndex(e.text) < 0) throw std::runtime_error("unknown key \"" + e.text + "\"");
    e.value = Field(j, "down", json::value_t::boolean).get<bool>();
  } else {
    throw std::runtime_error("unknown type \"" + type + "\"");
  }
  return e;
}

}  // namespace

// `l` must be a JSON object, as value() throws on anything else. With only "latitude" given, the
// other eight fields come back as they were in `s`, which is a copy, so the caller's settings stay
// untouched.
engine::LocationSettings MergeLocation(engine::LocationSettings s, const json& l) {
  s.enabled = l.value("enabled", s.enabled);
  s.startSeconds = l.value("startSeconds", s.startSeconds);
  s.fails = l.value("fails", s.fails);
  s.latitude = l.value("latitude", s.latitude);
  s.longitude = l.value("longitude", s.longitude);
  s.altitude = l.value("altitude", s.altitude);
  s.horizontalAccuracy = l.value("horizontalAccuracy", s.horizontalAccuracy);
  s.verticalAccuracy = l.value("verticalAccuracy", s.verticalAccuracy);
  s.timestamp = l.value("timestamp", s.timestamp);
  return s;
}

void ApplyEvent(const SessionEvent& e) {
  // May be null when no input system exists; pointer, focus, pause, acceleration and key events
  // are then dropped, while text and location still go through.
  engine::InputSystem* input = engine::InputSystem::Current();
  switch (e.type) {
    case SessionEvent::Type::Pointer:
      if (input) input->InjectPointer(e.pointer, {e.x, e.y}, e.id);
      break;
    case SessionEvent::Type::Text:
      engine::UI::InputField::TypeText(e.text);
      break;
    case SessionEvent::Type::Focus:
      if (input) input->InjectFocus(e.value);
      break;
    case SessionEvent::Type::Pause:
      if (input) input->InjectPause(e.value);
      break;
    case SessionEvent::Type::Acceleration:
      if (input) input->InjectAcceleration({e.x, e.y, e.z});
      break;
    case SessionEvent::Type::Location:
      // An event made in code has a null locationFields and replaces the settings whole; one read
      // from a file changes only the fields its line named.
      engine::Application::SetLocation(
          e.locationFields.is_object()
              ? MergeLocation(engine::Application::location(), e.locationFields)
              : e.location);
      break;
    case SessionEvent::Type::Key:
      if (input) input->InjectKey(engine::KeyIndex(e.text), e.value);
      break;
    case SessionEvent::Type::Ad:
    case SessionEvent::Type::Plugin:
      break;
  }
}

bool SessionRecorder::Open(const std::string& path, const SessionHeader& h, std::string* error) {
  // Truncates an existing recording at this path. On a recorder that is already open, open() sets
  // the stream's fail bit and this returns false.
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) {
    *error = "cannot write the recording " + path;
    return false;
  }
  path_ = path;
  Write(ordered{{"type", "header"},
                {"version", h.version},
                {"game", h.game},
                {"platform", h.platform},
                {"width", h.width},
                {"height", h.height},
                {"seed", h.seed},
                {"epoch", h.epoch},
                {"device", h.device},
                {"debug", h.debug},
                {"splash", h.splash},
                {"args", h.args}});
  return true;
}

// Does nothing until Open has succeeded. Events must be recorded before the Frame call for their
// frame, since ReadSession rejects an event whose frame is already closed. They reach the file
// with that Frame call's flush.
void SessionRecorder::Event(const SessionEvent& event) {
  if (out_.is_open()) Write(EventJson(event));
}

// Frame numbers must run 1, 2, 3 without gaps and `dt` must be finite and not negative, or
// ReadSession refuses the file.
void SessionRecorder::Frame(std::uint64_t frame, double dt) {
  if (!out_.is_open()) return;
  Write(ordered{{"type", "frame"}, {"frame", frame}, {"dt", dt}});
  // Each finished frame reaches the file: a session that ends in a crash keeps what led to it.
  out_.flush();
}

// Closing a recorder that is not open counts as success, so a second call is harmless; `error` is
// set only on failure.
bool SessionRecorder::Close(std::string* error) {
  if (!out_.is_open()) return true;
  out_.flush();
  // Stream errors stick, so this one test after the flush covers every write since Open, a full
  // disk included.
  const bool ok = static_cast<bool>(out_);
  out_.close();
  if (!ok) *error = "writing the recording " + path_ + " failed";
  return ok;
}

// An indent of -1 keeps the object on one line, and line breaks inside strings are escaped, which
// is what lets ReadSession split the file at '\n'.
void SessionRecorder::Write(const nlohmann::ordered_json& line) {
  // Replacement characters for broken UTF-8 keep the line writable; the game saw the same.
  out_ << line.dump(-1, ' ', false, ordered::error_handler_t::replace) << '\n';
}

bool ReadSession(const std::string& path, Session* session, std::string* error) {
  std::string all, why;
  if (!engine::ReadWholeFile(path, &all, &why, kMaxRecordingBytes)) {
    *error = "cannot read the recording " + path + ": " + why;
    return false;
  }
  *session = Session{};
  std::string text;
  std::size_t line = 0;
  bool header = false;
  try {
    for (std::size_t at = 0; at < all.size();) {
      // Without a final newline find() returns npos, the largest size_t, and min() cuts it to the
      // file's size. The last line is still read, and `at` then lands past the end and stops the
      // loop.
      const std::size_t end = std::min(all.find('\n', at), all.size());
      text.assign(all, at, end - at);
      at = end + 1;
      // Counted before blank lines are skipped, so the number in an error message matches what an
      // editor shows.
      ++line;
      // The JSON parser would accept the '\r' as whitespace, but a blank line from a CRLF file
      // would not pass the blank test below with it.
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (text.find_first_not_of(" \t") == std::string::npos) continue;
      const json j = json::parse(text);
      if (!j.is_object()) throw std::runtime_error("a line must be a JSON object");
      const std::string type = Field(j, "type", json::value_t::string).get<std::string>();
      if (!header) {
        if (type != "header") throw std::runtime_error("the first line must be the header");
        SessionHeader& h = session->header;
        const double version = Number(j, "version");
        if (version != 1)
          throw std::runtime_error("version " +
                                   Field(j, "version", json::value_t::number_float).dump() +
                                   " is not supported");
        h.version = 1;
        h.game = j.value("game", "");
        h.platform = j.value("platform", "");
        h.width = ScreenSide(j, "width");
        h.height = ScreenSide(j, "height");
        h.seed = SeedOf(j);
        h.epoch = Number(j, "epoch");
        h.device = j.value("device", json());
        if (!h.device.is_null() && !h.device.is_object())
          throw std::runtime_error("\"device\" must be an object or null");
        h.debug = j.contains("debug") && Field(j, "debug", json::value_t::boolean).get<bool>();
        // "debug", "splash" and "args" may be left out; the fallbacks equal the SessionHeader
        // defaults.
        h.splash = j.contains("splash") ? Number(j, "splash") : 1.0;
        if (j.contains("args")) {
          for (const auto& [key, value] : Field(j, "args", json::value_t::object).items()) {
            if (!value.is_string()) throw std::runtime_error("\"args\" values must be strings");
            h.args[key] = value.get<std::string>();
          }
        }
        header = true;
        continue;
      }
      if (type == "header") throw std::runtime_error("a second header");
      if (type == "frame") {
        const std::uint64_t frame = FrameOf(j);
        const double dt = Number(j, "dt");
        // The size of `deltas` is the number of frames closed so far: after two frames only 3 is
        // accepted. This keeps deltas[i] the time of frame i + 1.
        if (frame != session->deltas.size() + 1)
          throw std::runtime_error("frame " + std::to_string(frame) + " follows frame " +
                                   std::to_string(session->deltas.size()));
        if (!(dt >= 0) || !std::isfinite(dt))
          throw std::runtime_error("\"dt\" must be a finite number, not negative");
        session->deltas.push_back(dt);
        continue;
      }
      SessionEvent e = EventFrom(j, type);
      // With three frames closed, an event for frame 3 is refused and one for frame 4 or later is
      // kept. Events stay in file order; nothing sorts them by frame.
      if (e.frame <= session->deltas.size())
        throw std::runtime_error("an event for frame " + std::to_string(e.frame) +
                                 " after that frame's line");
      session->events.push_back(std::move(e));
    }
  } catch (const std::exception& e) {
    *error = path + ":" + std::to_string(line) + ": " + e.what();
    // `session` has already been reset and may hold whatever was read before the bad line, so
    // callers must not use it after false.
    return false;
  }
  // Reached without a header only when the file is empty or all its lines are blank; any other
  // first line has thrown by then. A header with no frames after it is a valid recording.
  if (!header) {
    *error = path + ": empty recording (no header line)";
    return false;
  }
  return true;
}

}  // namespace apphost
