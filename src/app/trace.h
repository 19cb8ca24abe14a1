#pragma once
// The JSON Lines trace of a scripted run, and decorators that report the
// calls crossing the program's boundaries into it. Each event carries "t", the
// seconds since start on the program's clock.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "app/application.h"
#include "app/toolkit.h"
#include "chatroom/forwarding_window_manager.h"
#include "chatroom/window_manager.h"
#include "playback/cd_player.h"
#include "playback/forwarding_players.h"
#include "playback/media_player.h"
#include "settings/profile_store.h"
#include "util/clock.h"
#include "util/text.h"

namespace zolva {

class Trace {
 public:
  Trace(std::ostream& out, const Clock& clock) : out_(out), clock_(clock) {}
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  void Send(const Text& raw);
  void Room(const Text& speaker, const Text& plain);
  // Media calls: "arg" is absent for the calls that take none.
  void Media(std::string_view call);
  void Media(std::string_view call, const Text& path);
  void Media(std::string_view call, bool flag);
  void Media(std::string_view call, std::int32_t number);
  void Cd(std::string_view call, const std::optional<Text>& arg, const CdReply& reply);
  void Window(WindowId window, std::string_view action);
  void Setting(std::string_view section, std::string_view key, std::string_view value);
  void End(EndHow how);
  void Flush();

 private:
  class Event;
  void Emit(const Event& event);

  std::ostream& out_;
  const Clock& clock_;
};

// Sees what the chat room driver types: a set-text message is only ever sent
// to the room's entry box, by ChatSend, just before the carriage return that
// enters it. The text crosses in the code page and is read back from it.
class TracingWindowManager final : public ForwardingWindowManager {
 public:
  TracingWindowManager(WindowManager& inner, Trace& trace)
      : ForwardingWindowManager(inner), trace_(trace) {}
  void SetText(WindowHandle window, std::string_view text) override;
  // The changes are the inner one's, untouched: its lines pass on too.
  WatchId WatchLines(WindowHandle window, std::function<void(const LineAdded&)> on_line) override {
    return inner().WatchLines(window, std::move(on_line));
  }

 private:
  Trace& trace_;
};

class TracingMediaPlayer final : public ForwardingMediaPlayer {
 public:
  TracingMediaPlayer(MediaPlayer& inner, Trace& trace)
      : ForwardingMediaPlayer(inner), trace_(trace) {}
  bool OpenFile(const Text& path) override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  void SetMute(bool mute) override;
  void SetVolume(std::int32_t volume) override;

 private:
  Trace& trace_;
};

class TracingCdPlayer final : public ForwardingCdPlayer {
 public:
  TracingCdPlayer(CdPlayer& inner, Trace& trace) : ForwardingCdPlayer(inner), trace_(trace) {}

 private:
  CdReply Passed(CdCall call, const std::optional<Text>& arg, CdReply reply) override;
  Trace& trace_;
};

// Reports every write that reaches the store (WriteSetting's, after its
// line-break check), before it is tried; reads pass through unseen.
class TracingProfileStore final : public ProfileStore {
 public:
  TracingProfileStore(ProfileStore& inner, Trace& trace) : inner_(inner), trace_(trace) {}
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view default_value, int buffer_size,
                        const std::filesystem::path& file) override;
  StoreWrite WriteString(std::string_view section, std::string_view key, std::string_view value,
                         const std::filesystem::path& file) override;

 private:
  ProfileStore& inner_;
  Trace& trace_;
};

// Reports what the application does to its windows.
class TracingToolkit final : public Toolkit {
 public:
  TracingToolkit(Toolkit& inner, Trace& trace) : inner_(inner), trace_(trace) {}
  NativeEvents* native_events() override { return inner_.native_events(); }
  void SetEvents(ToolkitEvents events) override { inner_.SetEvents(std::move(events)); }
  void LoadWindow(WindowId id, const WindowLayout& layout) override;
  void ShowWindow(WindowId id) override;
  void HideWindow(WindowId id) override;
  void UnloadWindow(WindowId id) override;
  void KeepOnTop(WindowId id) override;
  void DragWindow(WindowId id) override { inner_.DragWindow(id); }
  void AddHelpLine(const Text& line) override { inner_.AddHelpLine(line); }
  void ShowFileList(const std::vector<Text>& entries, int selected_index) override {
    inner_.ShowFileList(entries, selected_index);
  }

 private:
  Toolkit& inner_;
  Trace& trace_;
};

}  // namespace zolva
