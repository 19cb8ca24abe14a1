#include "app/diagnose.h"

#include <fstream>
#include <string_view>

#include "chatroom/aol_classes.h"
#include "library/path_text.h"
#include "settings/settings.h"

namespace zolva {
namespace {

std::string_view FoundOrNot(bool found) { return found ? "found" : "not found"; }

void Line(std::string& report, std::string_view name, std::string_view value) {
  report.append(name).append(": ").append(value).append("\n");
}

// "VALUE (DETAIL)".
std::string With(std::string value, std::string_view detail) {
  return value.append(" (").append(detail).append(")");
}

std::string Quoted(const Text& text) {
  std::string quoted = "\"";
  return quoted.append(ToUtf8(text)).append("\"");
}

// The error_code overloads give false instead of throwing, so a path whose status can't be read
// comes out as "missing". The folder test comes before the open, since on some systems opening a
// directory for reading succeeds.
std::string SettingsFileState(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return "missing";
  if (std::filesystem::is_directory(path, error)) return "a folder, not a file";
  return std::ifstream(path, std::ios::binary) ? "found" : "unreadable";
}

}  // namespace

Diagnosis Diagnose(const DiagnoseParts& parts) {
  Diagnosis result;
  std::string& report = result.report;

  bool ready = true;
  if (parts.chat_client) {
    const bool client = parts.windows.FindTopLevel(aol::kFrameClass) != kNoWindow;
    Line(report, "chat client", client ? parts.client_found : FoundOrNot(false));
    const Text name = parts.chat.OwnScreenName();
    Line(report, "screen name", name.empty() ? "(none)" : ToUtf8(name));
    const WindowHandle room = parts.chat.FindChatRoom();
    Line(report, "chat room",
         room == kNoWindow ? std::string("not found") : Quoted(parts.chat.WindowCaption(room)));
    // The transcript is the room's first rich-text child, the entry box its second.
    const WindowHandle transcript =
        room == kNoWindow ? kNoWindow
                          : parts.windows.FindChild(room, kNoWindow, aol::kRichTextClass);
    const WindowHandle entry = transcript == kNoWindow
                                   ? kNoWindow
                                   : parts.windows.FindChild(room, transcript, aol::kRichTextClass);
    Line(report, "entry box", FoundOrNot(entry != kNoWindow));
    Line(report, "transcript", FoundOrNot(transcript != kNoWindow));
    ready = client && !name.empty() && room != kNoWindow && entry != kNoWindow &&
            transcript != kNoWindow;
  }

  Line(report, "settings file",
       With(ToUtf8(FromFsPath(parts.ini_path)), SettingsFileState(parts.ini_path)));
  // The list starts at the current folder and stays there when the one set
  // cannot be listed: the report names the folder that is.
  const Text folder = ReadSetting(u"mp3dir", u"dir", parts.ini_path, parts.store);
  const std::string current = ToUtf8(parts.file1.Path());
  if (folder.empty()) {
    Line(report, "music folder", "not set; the current folder is listed: " + current);
  } else if (parts.file1.SetPath(folder)) {
    Line(report, "music folder", With(ToUtf8(folder), "exists"));
  } else {
    Line(report, "music folder",
         With(ToUtf8(folder), "does not exist") + "; the current folder is listed: " + current);
  }
  const int files = parts.file1.ListCount();
  Line(report, "MP3 files",
       files == 0 ? std::string("0; set a music folder with `.dir FOLDER` in the room")
                  : std::to_string(files));

  Line(report, "audio output", parts.audio_output);
  const CdReply length = parts.cd.CdLength();
  Line(report, "CD",
       length.ok() ? With(parts.cd_source + ", disc in", ToUtf8(*length))
                   : With(parts.cd_source, ToUtf8(length.reason())));

  result.ready = ready;
  return result;
}

}  // namespace zolva
