#pragma once
// The scripted mode: a script of chat lines and pauses, fed into the simulated
// chat room at the right moments of the program's clock.
//
// Script lines: "NAME: TEXT" (NAME says TEXT; split at the first ": "),
// NAME must be a screen name the chat server allows (IsScreenName);
// "+SECONDS" alone (that much time passes before the next line), blank lines
// and lines beginning with "#" are skipped.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/program.h"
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

// The longest a script may run, its waits added up (about 115 days): time
// beyond it is surely a mistake, and a virtual clock would spin for ever.
inline constexpr double kMaxScriptSeconds = 1e7;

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

// A script run against the program: says its lines into the room and ends
// the program by EndHow::kScriptDone once the script is done. Done: every
// line said and the last wait passed, and then the program idle: nothing
// under way (no handler running or waiting, no splash window's timer due),
// the main window loaded, and a read of the room now delivers no line and
// makes the room show none (what a last command said has been read back).
class ScriptedRun {
 public:
  ScriptedRun(std::vector<ScriptStep> steps, Program& program, EventLoop& loop,
              ScriptRunner::Say say);

  // Every line the room shows, the program's own included.
  void OnRoomLine() { ++room_lines_; }
  void Start();

 private:
  bool Idle();

  Program& program_;
  ScriptRunner runner_;
  std::uint64_t room_lines_ = 0;
};

}  // namespace zolva
