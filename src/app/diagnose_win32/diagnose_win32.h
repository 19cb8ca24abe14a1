#pragma once
// "--diagnose" on Windows: the report on the running chat client and the
// program's settings, music folder, sound device and CD drive. It goes to
// the standard output or the console the program was started from, else to
// a message box, and always to zolva-diagnose.txt beside the program.
#include <filesystem>
#include <string>

namespace zolva {

// Returns the exit code: 0 when commands could be served now.
int DiagnoseOnWindows(const std::filesystem::path& program_directory);
// The report's settings, music folder, sound and CD lines alone (the room
// is an IRC channel), for the caller to show.
std::string DiagnoseSettingsOnWindows(const std::filesystem::path& program_directory);

// `text` (UTF-8) where the report goes: standard output (standard error for
// an error) when it leads somewhere, else the parent's console, else a message
// box.
void ShowText(const std::string& text, bool error);

}  // namespace zolva
