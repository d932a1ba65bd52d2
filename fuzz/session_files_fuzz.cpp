// The files `apphost run` reads beside a game: a recording (--replay) when the first byte is
// even, a device profile (--device) when it is odd; the rest is the file. Each is read, or
// refused with a message naming the file. A recording read is written again by the recorder and
// reads back to the same header, frames and events; its header's device profile applies or is
// refused with a message.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "app/device_profile.h"
#include "app/session.h"
#include "fuzz/fuzz_support.h"
#include "platform/engine/device/profile.h"
#include "platform/sdk/ad_mediation.h"

namespace {

using apphost::Session;
using apphost::SessionEvent;

void WriteAll(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) fuzz::Fail("cannot write " + path);
}

bool SameFloat(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

bool SameEvent(const SessionEvent& a, const SessionEvent& b) {
  return a.type == b.type && a.frame == b.frame && a.pointer == b.pointer && SameFloat(a.x, b.x) &&
         SameFloat(a.y, b.y) && SameFloat(a.z, b.z) && a.id == b.id && a.value == b.value &&
         a.text == b.text && a.detail == b.detail;
}

void CheckRecording(const std::string& path, const std::string& again) {
  Session session;
  std::string error;
  if (!apphost::ReadSession(path, &session, &error)) {
    if (error.rfind(path, 0) != 0) fuzz::Fail("a refused recording not named: " + error);
    return;
  }
  if (!error.empty()) fuzz::Fail("a read recording with an error: " + error);
  const apphost::SessionHeader& h = session.header;
  if (h.width < 1 || h.height < 1) fuzz::Fail("a screen size that is not positive");
  for (double dt : session.deltas)
    if (!(dt >= 0) || !std::isfinite(dt)) fuzz::Fail("a frame time that is negative or not finite");
  for (const SessionEvent& e : session.events)
    if (e.frame < 1) fuzz::Fail("an event before the first frame");

  // Every event may come before the first frame line (each names a later frame).
  apphost::SessionRecorder recorder;
  if (!recorder.Open(again, h, &error)) fuzz::Fail(error);
  for (const SessionEvent& e : session.events) recorder.Event(e);
  for (size_t i = 0; i < session.deltas.size(); ++i) recorder.Frame(i + 1, session.deltas[i]);
  if (!recorder.Close(&error)) fuzz::Fail(error);
  Session back;
  if (!apphost::ReadSession(again, &back, &error))
    fuzz::Fail("a written recording does not read: " + error);
  const apphost::SessionHeader& b = back.header;
  if (b.width != h.width || b.height != h.height || b.seed != h.seed ||
      !SameFloat(b.epoch, h.epoch) || b.platform != h.platform || b.debug != h.debug ||
      !SameFloat(b.splash, h.splash) || b.args != h.args || b.device != h.device)
    fuzz::Fail("the header changed on its way through the recorder");
  if (back.deltas != session.deltas) fuzz::Fail("frame times changed through the recorder");
  if (back.events.size() != session.events.size()) fuzz::Fail("events lost through the recorder");
  for (size_t i = 0; i < back.events.size(); ++i)
    if (!SameEvent(back.events[i], session.events[i]))
      fuzz::Fail("event " + std::to_string(i) + " changed through the recorder");

  if (!h.device.is_null()) {
    engine::LaunchProfile profile;
    error.clear();
    if (!apphost::ApplyDeviceProfile(h.device, profile, &error) && error.empty())
      fuzz::Fail("a refused device profile without a message");
  }
}

void CheckProfile(const std::string& path) {
  engine::LaunchProfile profile;
  std::string error;
  if (!apphost::LoadDeviceProfile(path, profile, &error)) {
    if (error.rfind(path, 0) != 0) fuzz::Fail("a refused profile not named: " + error);
    return;
  }
  if (!error.empty()) fuzz::Fail("an applied profile with an error: " + error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string dir = fuzz::ScratchDir();
  const std::string path = dir + "input.jsonl", again = dir + "again.jsonl";
  WriteAll(path, data + 1, size - 1);
  if (data[0] % 2 == 0)
    CheckRecording(path, again);
  else
    CheckProfile(path);
  // Profiles configure ad units by placement; start each input from the defaults.
  sdk::AdMediation::ResetConfiguration();
  return 0;
}
