/*
 * Gathers the profiler's events on a background thread while a session is open, writes them as a
 * JSON trace in the Chrome trace event format, and sums the time spent per scope name. Open
 * discards old events, fixes the base time and starts the collector. Collect drains batches into
 * Process, which pairs Begin with End per thread, updates the totals and hands each event to
 * Write. Close joins the collector, drains the rest, ends scopes still open and completes the
 * JSON. Totals has its own lock and can be read meanwhile; the pairing and file state has none and
 * relies on one thread using it at a time.
 */
#include "platform/engine/base/profile_session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace engine {

namespace {

void AppendEscaped(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

}  // namespace

ProfileSession::~ProfileSession() {
  Close(nullptr);
}

bool ProfileSession::Open(const Options& options, std::string* error) {
  // A second Open on a running session succeeds but ignores the new options.
  if (open_) return true;
  options_ = options;
  if (!options.tracePath.empty()) {
    file_ = std::fopen(options.tracePath.c_str(), "wb");
    if (!file_) {
      if (error) *error = "cannot write " + options.tracePath + ": " + std::strerror(errno);
      return false;
    }
    // Must come before the first write to the stream; the 1 MiB buffer keeps small writes from
    // each reaching the system.
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    std::fputs("{\"displayTimeUnit\":\"ms\",\"traceEvents\":[\n", file_);
  }
  // What the rings hold from before the session is not part of it.
  std::vector<Profiler::ThreadEvents> stale;
  Profiler::Drain(stale);
  baseNs_ = Profiler::Now();
  droppedAtOpen_ = Profiler::DroppedEvents();
  frameName_ = Profiler::Intern("Frame");
  pid_ = static_cast<int>(::getpid());
  firstEvent_ = true;
  stopping_ = false;
  open_ = true;
  // Started last, because Collect reads the fields set above without a lock.
  collector_ = std::thread([this] { Collect(); });
  return true;
}

void ProfileSession::Collect() {
  Profiler::SetThreadName("Profiler");
  std::vector<Profiler::ThreadEvents> batch;
  std::unique_lock lock(wakeMutex_);
  while (!stopping_) {
    // An early or spurious wake-up only drains sooner. The timeout bounds how long events wait
    // between drains.
    wake_.wait_for(lock, std::chrono::milliseconds(20));
    // Released during the slow work so that Close can set stopping_ at once; the loop condition
    // reads it again under the lock.
    lock.unlock();
    Profiler::Drain(batch);
    Process(batch);
    lock.lock();
  }
}

bool ProfileSession::Close(std::string* error) {
  if (!open_) return true;
  open_ = false;
  Profiler::SetEnabled(false);
  {
    std::lock_guard lock(wakeMutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // The join has to precede the final drain: from here on this thread alone uses threads_,
  // nameJson_ and file_.
  if (collector_.joinable()) collector_.join();
  std::vector<Profiler::ThreadEvents> batch;
  Profiler::Drain(batch);
  Process(batch);
  // Scopes the process never left (it ended inside them) end where their thread was last seen.
  for (auto& [tid, t] : threads_) {
    while (!t.open.empty()) {
      Profiler::ThreadEvents one;
      one.tid = tid;
      ProfileEvent end;
      end.kind = ProfileEvent::Kind::End;
      end.ns = std::max(t.lastNs, t.open.back().ns);
      one.events.push_back(end);
      std::vector<Profiler::ThreadEvents> closing{std::move(one)};
      // Going through Process writes the end event and counts the scope in the totals. Each call
      // pops one scope, innermost first, and tid is already a key, so threads_ does not grow
      // during the loop.
      Process(closing);
    }
  }
  bool ok = true;
  if (file_) {
    std::string meta;
    for (const auto& [tid, t] : threads_) {
      if (t.lastNs == 0) continue;  // a thread with nothing recorded (this session's own)
      meta += firstEvent_ ? "" : ",\n";
      firstEvent_ = false;
      meta += "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":" + std::to_string(pid_) +
              ",\"tid\":" + std::to_string(tid) + ",\"args\":{\"name\":\"";
      AppendEscaped(meta, t.name.empty() ? "Thread " + std::to_string(tid) : t.name);
      meta += "\"}}";
    }
    meta += "\n],\"otherData\":{\"droppedEvents\":" + std::to_string(droppedEvents()) + "}}\n";
    std::fputs(meta.c_str(), file_);
    // The stream's error flag is sticky, so one check covers the earlier writes. fclose flushes
    // the remaining buffer and can fail on its own.
    ok = std::ferror(file_) == 0;
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    if (!ok && error) *error = "cannot write " + options_.tracePath + ": " + std::strerror(errno);
  }
  return ok;
}

double ProfileSession::Micros(uint64_t ns) const {
  // The values are unsigned, so the smaller is subtracted from the larger and the sign added
  // afterwards: base 5000 and ns 3500 give -1.5.
  return ns >= baseNs_ ? static_cast<double>(ns - baseNs_) / 1000.0
                       : -static_cast<double>(baseNs_ - ns) / 1000.0;
}

void ProfileSession::Process(std::vector<Profiler::ThreadEvents>& batch) {
  for (Profiler::ThreadEvents& te : batch) {
    // This state outlives the batch, so a scope begun in one drain can end in a later one.
    Thread& t = threads_[te.tid];
    if (!te.threadName.empty()) t.name = te.threadName;
    for (const ProfileEvent& e : te.events) {
      t.lastNs = std::max(t.lastNs, e.ns);
      if (e.kind == ProfileEvent::Kind::Begin) {
        t.open.push_back({e.name, e.ns, 0});
      } else if (e.kind == ProfileEvent::Kind::End) {
        if (t.open.empty()) continue;  // cannot happen: a ring never splits a pair
        const Open_ begun = t.open.back();
        t.open.pop_back();
        const uint64_t spent = e.ns >= begun.ns ? e.ns - begun.ns : 0;
        // A finished frame is charged to every scope still open around it and deducted when that
        // scope ends. A 50 ms scope around two 16 ms frames counts as 18 ms.
        if (begun.name == frameName_)
          for (Open_& outer : t.open) outer.framesNs += spent;
        if (options_.totals) {
          const uint64_t took = spent > begun.framesNs ? spent - begun.framesNs : 0;
          std::lock_guard lock(totalsMutex_);
          Total& total = totals_[begun.name];
          // The name is looked up only on a scope's first call.
          if (total.calls == 0) {
            Profiler::NameInfo info = Profiler::Name(begun.name);
            total.name = std::move(info.name);
            total.category = info.category;
          }
          ++total.calls;
          total.totalNs += took;
          total.maxNs = std::max(total.maxNs, took);
        }
      }
      if (file_) Write(te, e);
    }
    te.events.clear();
  }
  // Entries of live threads stay, emptied, for the next drain. Exited threads leave the batch but
  // remain in threads_, since Close still writes their names.
  std::erase_if(batch, [](const Profiler::ThreadEvents& te) { return te.exited; });
}

void ProfileSession::WriteName(uint32_t id) {
  // Caches the escaped name and category per id, so the lookup and escaping happen once per name.
  auto it = nameJson_.find(id);
  if (it == nameJson_.end()) {
    const Profiler::NameInfo info = Profiler::Name(id);
    std::string json = "\"name\":\"";
    AppendEscaped(json, info.name);
    json += "\",\"cat\":\"";
    json += ProfileCategoryName(info.category);
    json += "\"";
    it = nameJson_.emplace(id, std::move(json)).first;
  }
  std::fputs(it->second.c_str(), file_);
}

void ProfileSession::Write(const Profiler::ThreadEvents& t, const ProfileEvent& e) {
  using Kind = ProfileEvent::Kind;
  // The separator goes before each event except the first. Close shares the flag for its metadata,
  // so the array gets no trailing comma.
  std::fputs(firstEvent_ ? "{" : ",\n{", file_);
  firstEvent_ = false;
  switch (e.kind) {
    case Kind::Begin:
      WriteName(e.name);
      std::fputs(",\"ph\":\"B\"", file_);
      break;
    case Kind::End:
      // An end needs no name: the format matches it to the latest open begin on the same thread.
      std::fputs("\"ph\":\"E\"", file_);
      break;
    case Kind::Instant:
      WriteName(e.name);
      std::fputs(",\"ph\":\"i\",\"s\":\"t\"", file_);
      break;
    case Kind::Counter:
      WriteName(e.name);
      std::fprintf(file_, ",\"ph\":\"C\",\"args\":{\"value\":%.6g}", e.value);
      break;
    case Kind::AsyncBegin:
    case Kind::AsyncEnd:
      WriteName(e.name);
      // For async events the value is the id that ties begin to end, even across threads.
      std::fprintf(file_, ",\"ph\":\"%s\",\"id\":\"0x%llx\"",
                   e.kind == Kind::AsyncBegin ? "b" : "e",
                   static_cast<unsigned long long>(e.value));
      break;
  }
  // Timestamps are microseconds; three decimals keep the nanoseconds.
  std::fprintf(file_, ",\"ts\":%.3f,\"pid\":%d,\"tid\":%u}", Micros(e.ns), pid_, t.tid);
}

std::vector<ProfileSession::Total> ProfileSession::Totals() const {
  std::vector<Total> out;
  {
    std::lock_guard lock(totalsMutex_);
    out.reserve(totals_.size());
    for (const auto& [id, total] : totals_) out.push_back(total);
  }
  // Sorts the copy after releasing the lock, so the collector is not held up. Equal times fall
  // back to the name for a repeatable order.
  std::sort(out.begin(), out.end(), [](const Total& a, const Total& b) {
    return a.totalNs != b.totalNs ? a.totalNs > b.totalNs : a.name < b.name;
  });
  return out;
}

}  // namespace engine
