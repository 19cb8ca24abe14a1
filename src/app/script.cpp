/*
 * Parses a script into steps and plays them on the loop's clock, then ends the program when the
 * room has settled. The runner turns waits into times since its start, says lines from a chain of
 * single timers and, after the last wait, polls the idle test that ScriptedRun supplies. Its timer
 * callbacks hold a bare `this`, so the runner must outlive them.
 */
#include "app/script.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <utility>

#include "chatroom/screen_name.h"

namespace zolva {

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool ParseSeconds(std::string_view s, double& seconds) {
  s = TrimBlanks(s);
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), seconds);
  // The whole text must be the number, so "1.5s" fails; from_chars also accepts "inf" and "nan",
  // hence isfinite.
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(seconds) && seconds >= 0;
}

}  // namespace

ScriptParse ParseScript(std::string_view utf8) {
  ScriptParse result;
  std::size_t number = 0;
  double total = 0;  // seconds
  while (!utf8.empty()) {
    const std::size_t end = utf8.find('\n');
    std::string_view line = utf8.substr(0, end);
    // Without a final newline `end` is npos, and npos + 1 wraps to 0: nothing would be removed and
    // the loop would never end.
    utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Skipped lines are counted already, so error numbers match the file. A "#" marks a comment
    // only in the first column.
    if (TrimBlanks(line).empty() || line.front() == '#') continue;
    if (line.front() == '+') {
      double seconds = 0;
      if (!ParseSeconds(line.substr(1), seconds)) {
        result.error = "line " + std::to_string(number) + ": not a number of seconds";
        return result;
      }
      total += seconds;
      // The sum is limited, not each wait: "+6000000" twice fails at the second, exactly 10000000
      // passes. Steps parsed before an error stay in the result, so callers must look at `error`.
      if (total > kMaxScriptSeconds) {
        result.error = "line " + std::to_string(number) + ": the waits add up to more than " +
                       std::to_string(static_cast<long long>(kMaxScriptSeconds)) + " seconds";
        return result;
      }
      result.steps.emplace_back(ScriptWait{seconds});
      continue;
    }
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos || colon == 0) {
      result.error = "line " + std::to_string(number) + ": expected \"NAME: TEXT\"";
      return result;
    }
    if (const Result<void> name = ScreenNameProblem(line.substr(0, colon)); !name) {
      result.error = "line " + std::to_string(number) + ": " + name.reason();
      return result;
    }
    result.steps.emplace_back(
        ScriptSay{FromUtf8(line.substr(0, colon)), FromUtf8(line.substr(colon + 2))});
  }
  return result;
}

ScriptRunner::ScriptRunner(std::vector<ScriptStep> steps, EventLoop& loop, Say say)
    : steps_(std::move(steps)), loop_(loop), say_(std::move(say)) {}

void ScriptRunner::Start(std::function<bool()> idle, std::function<void()> on_done) {
  start_ = loop_.clock().Now();
  double at = 0;
  for (ScriptStep& step : steps_) {
    if (const auto* wait = std::get_if<ScriptWait>(&step)) {
      at += wait->seconds;
    } else {
      // Waits become absolute times: +2, A, B, +3, C gives A and B at 2 and C at 5.
      timed_.push_back({at, std::move(std::get<ScriptSay>(step))});
    }
  }
  steps_ = {};
  to_say_ = timed_.size();
  ScheduleNext();
  // A script that ends with a wait is done only when that wait has passed.
  loop_.AddTimer(
      at,
      [this, idle = std::move(idle), on_done = std::move(on_done)] {
        // The callback needs its own timer's id, known only once AddTimer returns, so it reads it
        // through this shared slot.
        auto check = std::make_shared<EventLoop::TimerId>(0);
        auto fired = std::make_shared<bool>(false);
        *check = loop_.AddTimer(kCheckInterval, [this, check, fired, idle, on_done] {
          if (*fired || !all_said() || !idle()) return;
          *fired = true;
          loop_.RemoveTimer(*check);
          on_done();
        });
      },
      EventLoop::Fires::kOnce);
}

void ScriptRunner::ScheduleNext() {
  // One timer at a time: a long script costs the loop nothing while it waits.
  if (said_ == timed_.size()) return;
  // Measured from the start, not from the last line, so a late timer does not delay the rest: at
  // 2.1 a line due at 5 waits 2.9.
  const double at = timed_[said_].at;
  loop_.AddTimer(
      at - (loop_.clock().Now() - start_),
      [this, at] {
        // Lines of the same moment are said together, in script order.
        while (said_ < timed_.size() && timed_[said_].at == at) {
          // Said lines are let go: a script of long lines need not stay in memory.
          const ScriptSay line = std::exchange(timed_[said_].line, ScriptSay{});
          ++said_;
          say_(line.name, line.text);
        }
        ScheduleNext();
      },
      EventLoop::Fires::kOnce);
}

ScriptedRun::ScriptedRun(std::vector<ScriptStep> steps, Program& program, EventLoop& loop,
                         ScriptRunner::Say say)
    : program_(program), runner_(std::move(steps), loop, std::move(say)) {}

void ScriptedRun::Start() {
  runner_.Start([this] { return Idle(); },
                [this] { program_.application().End(EndHow::kScriptDone); });
}

bool ScriptedRun::Idle() {
  const Application& application = program_.application();
  if (application.Busy() || !application.main_loaded()) return false;
  const std::uint64_t shown = room_lines_;
  // The read comes first because it can start a handler or make the room show lines; both are then
  // checked. If the count goes from 12 to 13, the runner tries again at its next check.
  return program_.RoomReadUp() && !application.Busy() && room_lines_ == shown;
}

}  // namespace zolva
