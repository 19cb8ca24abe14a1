#pragma once
// "--diagnose --irc": one sign-on to the channel and a line for each step
// of it, each true for what it names.
#include <iosfwd>

#include "chatroom/irc/irc_settings.h"

namespace zolva {

// Signs on once and reports the server reached, TLS, the password, the nick
// that counts (with a warning when it is not the one asked for), the channel
// joined and whether the user's other lines reach the program (echo or a
// bouncer's relay). True only when the channel was joined, so commands can be
// served; waits at most `seconds`.
bool DiagnoseIrc(const IrcSettings& settings, std::ostream& out, double seconds = 20);

}  // namespace zolva
