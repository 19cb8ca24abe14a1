#pragma once
// The scripted mode: a script of chat lines and pauses, fed into the simulated
// chat room at the right moments of the program's clock.
//
// Script lines: "NAME: TEXT" (NAME says TEXT; split at the first ": "),
// NAME must be a screen name the chat server allows (IsScreenName);
// "+SECONDS" alone (that much time passes before the next line), blank lines
// and lines beginning with "#" are skipped.
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/event_loop.h"
#include "util/text.h"

namespace zolva {

struct ScriptSay {
  Text name;
  Text text;
  bool operator==(const ScriptSay&) const = default;
};
struct ScriptWait {
  double seconds = 0;
  bool operator==(const ScriptWait&) const = default;
};
using ScriptStep = std::variant<ScriptSay, ScriptWait>;

struct ScriptParse {
  std::vector<ScriptStep> steps;
  std::string error;  // empty when the script is good; else "line N: why"
};

// `utf8`: the script's bytes (UTF-8; "\r\n" line ends are fine).
ScriptParse ParseScript(std::string_view utf8);

// Says the script's lines at their times (seconds since `Start`) through
// `say`, and reports once when every line is said, the last wait has passed
// and `idle` holds.
class ScriptRunner {
 public:
  using Say = std::function<void(const Text& name, const Text& text)>;
  static constexpr double kCheckInterval = 0.1;

  ScriptRunner(std::vector<ScriptStep> steps, EventLoop& loop, Say say);
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // Schedules every line, and from the end of the script checks `idle` every
  // kCheckInterval; `on_done` runs at the first check that finds it true.
  void Start(std::function<bool()> idle, std::function<void()> on_done);
  bool all_said() const { return said_ == to_say_; }

 private:
  struct TimedSay {
    double at;  // seconds since Start
    ScriptSay line;
  };
  void ScheduleNext();

  std::vector<ScriptStep> steps_;
  std::vector<TimedSay> timed_;
  double start_ = 0;
  EventLoop& loop_;
  Say say_;
  std::size_t to_say_ = 0;
  std::size_t said_ = 0;
};

}  // namespace zolva
