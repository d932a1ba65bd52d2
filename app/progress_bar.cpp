/*
 * Turns the installer's progress reports into a redrawn terminal bar or occasional plain lines.
 * Update is the driver: the first Installing report starts the clock, later ones are throttled and
 * printed, and the first Activated or Failed report after that goes to Finish, which prints the
 * summary and ends all output. Format makes the text for both kinds of output. Draw is for
 * terminals only, because it relies on the log counter that the constructor creates just for them.
 */
#include "app/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "platform/engine/base/log.h"

namespace apphost {
namespace {

using AppFramework::InstallProgress;

// A steady clock does not jump when the system time is changed; only differences between two
// readings mean anything.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char* Unit(const InstallProgress& p) {
  return p.route == InstallProgress::Route::Zip ? "entries" : "files";
}

}  // namespace

// Counts engine log lines, so the bar knows when the terminal moved on under it.
class ProgressBar::LogCounter final : public engine::LogSink {
 public:
  void Write(engine::LogLevel, std::string_view) override { count.fetch_add(1); }
  std::atomic<long> count{0};
};

ProgressBar::ProgressBar() : ProgressBar(stderr, ::isatty(STDERR_FILENO) == 1, SteadySeconds) {}

ProgressBar::ProgressBar(std::FILE* out, bool terminal, std::function<double()> now)
    : out_(out), terminal_(terminal), now_(std::move(now)) {
  if (terminal_) {
    logCounter_ = std::make_shared<LogCounter>();
    engine::Log::AddSink(logCounter_);
  }
}

ProgressBar::~ProgressBar() {
  if (logCounter_) engine::Log::RemoveSink(logCounter_);
}

std::string ProgressBar::Format(const InstallProgress& p, double seconds, int width) {
  const float fill = std::clamp(p.fill, 0.0f, 1.0f);
  // The small addend lifts a product that float rounding left just under a whole number: 6.99999
  // counts as 7. A fill of 0.42 at width 20 gives 8.4, so 8 marks and 12 dots.
  const int filled = static_cast<int>(std::floor(fill * width + 1e-4f));
  std::string line = "installing [";
  line.append(static_cast<size_t>(filled), '#');
  line.append(static_cast<size_t>(width - filled), '.');
  char tail[128];
  // The average since the start, in millions of bytes: 38,200,000 bytes after 2 s show as 19.1
  // MB/s. At zero seconds it is 0.0 instead of a division by zero.
  const double rate = seconds > 0 ? static_cast<double>(p.bytes) / 1e6 / seconds : 0.0;
  std::snprintf(tail, sizeof tail, "] %d%% %lld/%lld %s %.1f MB/s",
                static_cast<int>(std::floor(fill * 100 + 1e-4f)), static_cast<long long>(p.done),
                static_cast<long long>(p.total), Unit(p), rate);
  line += tail;
  return line;
}

void ProgressBar::Draw(const std::string& line) {
  // Read before printing: a log line that arrives during the draw is then missing from logSeen_,
  // so the next draw starts below it instead of overwriting it.
  const long seen = logCounter_->count.load();
  // Back up onto the bar's own line unless log lines now follow it.
  if (drawn_ && seen == logSeen_) std::fputs("\x1b[1A\r", out_);
  // The escape clears the rest of the line, where a longer earlier bar would otherwise leave its
  // tail.
  std::fprintf(out_, "%s\x1b[K\n", line.c_str());
  std::fflush(out_);
  drawn_ = true;
  logSeen_ = seen;
}

void ProgressBar::Update(const InstallProgress& p) {
  if (finished_) return;
  const double now = now_();
  if (p.stage == InstallProgress::Stage::Installing) {
    if (!started_) {
      started_ = true;
      start_ = now;
    }
    if (p.route == InstallProgress::Route::None) return;  // no counts before a route runs
    // Kept even when the throttle below skips the output, as Finish may need the latest counts.
    last_ = p;
    const double elapsed = now - start_;
    if (terminal_) {
      // lastDraw_ is negative until the first draw, which therefore happens at once.
      if (lastDraw_ >= 0 && now - lastDraw_ < 0.05) return;
      Draw(Format(p, elapsed));
    } else {
      const int tenth = static_cast<int>(std::floor(std::clamp(p.fill, 0.0f, 1.0f) * 10 + 1e-4f));
      // lastTenth_ starts at -1, so the first report is printed. A fill of 0.42 is tenth 4; the
      // next line comes at 0.5 or after a second.
      if (tenth == lastTenth_ && now - lastDraw_ < 1.0) return;
      std::fprintf(out_, "%s\n", Format(p, elapsed).c_str());
      std::fflush(out_);
      lastTenth_ = tenth;
    }
    lastDraw_ = now;
    return;
  }
  // Without an earlier Installing report there is nothing to sum up, and the bar stays silent.
  if (started_ &&
      (p.stage == InstallProgress::Stage::Activated || p.stage == InstallProgress::Stage::Failed)) {
    Finish(p, now);
  }
}

void ProgressBar::Finish(const InstallProgress& p, double now) {
  finished_ = true;
  const double elapsed = now - start_;
  // A closing report may no longer name a route; the last one that did then supplies the counts
  // and the unit.
  InstallProgress final = p.route == InstallProgress::Route::None ? last_ : p;
  // Drawn outside the throttle, so the bar ends on the final counts.
  if (terminal_) Draw(Format(final, elapsed));
  char summary[160];
  std::snprintf(summary, sizeof summary, "installed %lld/%lld %s, %.1f MB in %.1f s",
                static_cast<long long>(final.done), static_cast<long long>(final.total),
                Unit(final), static_cast<double>(final.bytes) / 1e6, elapsed);
  std::fprintf(out_, "%s\n", summary);
  std::fflush(out_);
  if (summarySink_) summarySink_(summary);
}

}  // namespace apphost
