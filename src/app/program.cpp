/*
 * Builds the file listing, chat room driver and scanner pair, hands them to the application, and
 * runs the event loop to the program's end. Members are built in the order the class declares
 * them, so the application comes last.
 */
#include "app/program.h"

#include <utility>

namespace zolva {

Program::Program(PlatformParts parts, std::function<void(EndHow)> on_end)
    : loop_(parts.loop),
      file1_(u"*.mp3"),
      driver_(parts.windows),
      // The scanners hand their lines to the application made below them;
      // they deliver nothing before ScanStart, which the application calls.
      scanners_(
          parts.windows, parts.loop,
          [this](const Text& name, const Text& text) { application_.OnChat1Line(name, text); },
          [this](const Text& name, const Text& text) { application_.OnChat2Line(name, text); }),
      application_(ApplicationParts{parts.toolkit, parts.loop, driver_, scanners_.chat1(),
                                    scanners_.chat2(), parts.media, parts.cd, file1_, parts.store,
                                    std::move(parts.ini_path), parts.date, parts.artwork},
                   std::move(on_end)) {
  if (parts.room_watch_tells_all) scanners_.TrustWatch();
}

bool Program::RoomReadUp() {
  // The counts before and after the poll are compared: 7 then 7 gives true, 7 then 8 gives false.
  const std::uint64_t handled = application_.lines_handled();
  scanners_.serving().Poll();
  return application_.lines_handled() == handled;
}

EndHow Program::Run() {
  application_.Start();
  try {
    loop_.Run();
  } catch (const ProgramEnded& ended) {
    return ended.how;
  }
  // Reached when the loop returns without the exception; kAtOnce stands in when the application
  // has no end recorded.
  return application_.ended().value_or(EndHow::kAtOnce);
}

}  // namespace zolva
