#include "app/trace.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>

namespace zolva {

// ordered_json keeps "t" and "event" first, as readers of the trace expect.
class Trace::Event {
 public:
  explicit Event(std::string_view name) { json_["event"] = std::string(name); }
  template <typename T>
  Event& Set(std::string_view key, T&& value) {
    json_[std::string(key)] = std::forward<T>(value);
    return *this;
  }
  const nlohmann::ordered_json& json() const { return json_; }

 private:
  nlohmann::ordered_json json_;
};

namespace {

std::string Utf8(const Text& text) { return ToUtf8(text); }
// Settings cross the store in the system code page.
std::string Utf8FromCodePage(std::string_view bytes) { return ToUtf8(FromCodePage(bytes)); }

}  // namespace

void Trace::Emit(const Event& event) {
  // Microseconds are plenty and keep the numbers short.
  const double t = std::round(clock_.Now() * 1e6) / 1e6;
  nlohmann::ordered_json line;
  line["t"] = t;
  for (const auto& [key, value] : event.json().items()) line[key] = value;
  out_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  // On the real clock the run can be driven from outside (a media key) while
  // it goes: whoever reads the trace sees each event as it happens.
  if (!clock_.IsVirtual()) out_.flush();
}

void Trace::Flush() { out_.flush(); }

void Trace::Send(const Text& raw) { Emit(Event("send").Set("text", Utf8(raw))); }

void Trace::Room(const Text& speaker, const Text& plain) {
  Emit(Event("room").Set("speaker", Utf8(speaker)).Set("text", Utf8(plain)));
}

void Trace::Media(std::string_view call) { Emit(Event("media").Set("call", std::string(call))); }
void Trace::Media(std::string_view call, const Text& path) {
  Emit(Event("media").Set("call", std::string(call)).Set("arg", Utf8(path)));
}
// The flag goes in as a JSON true or false, and the overload below keeps a number a number, so
// neither is written as quoted text.
void Trace::Media(std::string_view call, bool flag) {
  Emit(Event("media").Set("call", std::string(call)).Set("arg", flag));
}
void Trace::Media(std::string_view call, std::int32_t number) {
  Emit(Event("media").Set("call", std::string(call)).Set("arg", number));
}

// An absent arg leaves the key out, while an empty text is still written as an empty string. The
// result holds the reply's text or, on failure, its reason; "ok" tells which.
void Trace::Cd(std::string_view call, const std::optional<Text>& arg, const CdReply& reply) {
  Event event("cd");
  event.Set("call", std::string(call));
  if (arg) event.Set("arg", Utf8(*arg));
  event.Set("result", Utf8(reply.ok() ? *reply : reply.reason())).Set("ok", reply.ok());
  Emit(event);
}

void Trace::Window(WindowId window, std::string_view action) {
  Emit(Event("window")
           .Set("window", std::string(WindowName(window)))
           .Set("action", std::string(action)));
}

void Trace::Setting(std::string_view section, std::string_view key, std::string_view value) {
  Emit(Event("setting")
           .Set("section", Utf8FromCodePage(section))
           .Set("key", Utf8FromCodePage(key))
           .Set("value", Utf8FromCodePage(value)));
}

// A value other than kOutro and kAtOnce is named script-done. The flush pushes out the earlier
// events too, since Emit does not flush.
void Trace::End(EndHow how) {
  const char* name = how == EndHow::kOutro    ? "outro"
                     : how == EndHow::kAtOnce ? "at-once"
                                              : "script-done";
  Emit(Event("end").Set("how", name));
  Flush();
}

void TracingWindowManager::SetText(WindowHandle window, std::string_view text) {
  trace_.Send(FromRoomBytes(inner().TextForm(), text));
  inner().SetText(window, text);
}

bool TracingMediaPlayer::OpenFile(const Text& path) {
  trace_.Media("OpenFile", path);
  return ForwardingMediaPlayer::OpenFile(path);
}
void TracingMediaPlayer::Play() {
  trace_.Media("Play");
  ForwardingMediaPlayer::Play();
}
void TracingMediaPlayer::Pause() {
  trace_.Media("Pause");
  ForwardingMediaPlayer::Pause();
}
void TracingMediaPlayer::Stop() {
  trace_.Media("Stop");
  ForwardingMediaPlayer::Stop();
}
void TracingMediaPlayer::SetMute(bool mute) {
  trace_.Media("Mute", mute);
  ForwardingMediaPlayer::SetMute(mute);
}
void TracingMediaPlayer::SetVolume(std::int32_t volume) {
  trace_.Media("Volume", volume);
  ForwardingMediaPlayer::SetVolume(volume);
}

CdReply TracingCdPlayer::Passed(CdCall call, const std::optional<Text>& arg, CdReply reply) {
  trace_.Cd(CdCallName(call), arg, reply);
  return reply;
}

std::string TracingProfileStore::GetString(std::string_view section, std::string_view key,
                                           std::string_view default_value, int buffer_size,
                                           const std::filesystem::path& file) {
  return inner_.GetString(section, key, default_value, buffer_size, file);
}

StoreWrite TracingProfileStore::WriteString(std::string_view section, std::string_view key,
                                            std::string_view value,
                                            const std::filesystem::path& file) {
  // The store gets the key upper-cased (WriteSetting); the trace names it as
  // the commands do, in lower case ("dir", "trig").
  std::string named(key);
  for (char& c : named) {
    // Only ASCII letters change, "DIR" to "dir"; other code page bytes stay as they are for
    // Trace::Setting to convert.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  trace_.Setting(section, named, value);
  // The store gets the caller's key, not the lowered copy, which is for the trace alone.
  return inner_.WriteString(section, key, value, file);
}

void TracingToolkit::LoadWindow(WindowId id, const WindowLayout& layout) {
  trace_.Window(id, "load");
  inner_.LoadWindow(id, layout);
}
void TracingToolkit::ShowWindow(WindowId id) {
  trace_.Window(id, "show");
  inner_.ShowWindow(id);
}
void TracingToolkit::HideWindow(WindowId id) {
  trace_.Window(id, "hide");
  inner_.HideWindow(id);
}
void TracingToolkit::UnloadWindow(WindowId id) {
  trace_.Window(id, "unload");
  inner_.UnloadWindow(id);
}
void TracingToolkit::KeepOnTop(WindowId id) {
  trace_.Window(id, "topmost");
  inner_.KeepOnTop(id);
}

}  // namespace zolva
