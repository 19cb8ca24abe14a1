// Shows the three windows through the platform's toolkit, without the chat
// room or the players: the intro for 2.5 s, the main window for SECONDS (a
// press on its picture moves it, "X" ends at once), then the outro for 2.5 s.
//   toolkit_demo [SECONDS]
#include <cstdlib>
#include <vector>

#include "app/artwork.h"
#include "make_toolkit.h"
#include "util/clock.h"
#include "util/event_loop.h"

namespace zolva {
namespace {

int Run(double main_seconds) {
  std::unique_ptr<Toolkit> toolkit = MakeToolkit();
  SteadyClock clock;
  EventLoop loop(clock, toolkit->native_events());
  const std::vector<Text> files = {u"01 - Opening Theme.mp3", u"02 - Night Drive.mp3",
                                   u"03 - Blue Static.mp3", u"04 - Last Call.mp3",
                                   u"05 - Outro.mp3"};

  // The demo ends as the program does: a throw that unwinds to the loop's runner.
  struct Ended {};
  auto outro = [&] {
    toolkit->UnloadWindow(WindowId::kMain);
    toolkit->LoadWindow(WindowId::kOutro,
                        {385, 241, Frame::kFixedSingle, Placement::kCenterScreen, OutroPicture()});
    toolkit->KeepOnTop(WindowId::kOutro);
    toolkit->ShowWindow(WindowId::kOutro);
    loop.AddTimer(
        2.5, [] { throw Ended{}; }, EventLoop::Fires::kOnce);
  };

  ToolkitEvents events;
  events.close_button_clicked = [] { throw Ended{}; };
  events.main_picture_pressed = [&] { toolkit->DragWindow(WindowId::kMain); };
  events.file_list_clicked = [&](int index) { toolkit->ShowFileList(files, index); };
  events.close_requested = [&](WindowId id) {
    if (id == WindowId::kMain) loop.Post(outro);
  };
  toolkit->SetEvents(events);

  toolkit->LoadWindow(WindowId::kIntro,
                      {385, 193, Frame::kNone, Placement::kCenterScreen, IntroPicture()});
  toolkit->KeepOnTop(WindowId::kIntro);
  toolkit->ShowWindow(WindowId::kIntro);
  loop.AddTimer(
      2.5,
      [&] {
        toolkit->LoadWindow(WindowId::kMain, {335, 190, Frame::kFixedSingle,
                                              Placement::kSystemDefault, MainPicture()});
        toolkit->KeepOnTop(WindowId::kMain);
        for (const char16_t* line :
             {u"               Mp3 Player Options       ", u".dir  -  sets directory",
              u".exit  -  exits Zolva MP3 D-Ivo", u".play  -  plays mp3",
              u".stop  -  stops mp3 playing", u".total  -  scrolls total mp3s"}) {
          toolkit->AddHelpLine(line);
        }
        toolkit->ShowFileList(files, 1);
        toolkit->ShowWindow(WindowId::kMain);
        toolkit->UnloadWindow(WindowId::kIntro);
        loop.AddTimer(main_seconds, outro, EventLoop::Fires::kOnce);
      },
      EventLoop::Fires::kOnce);
  try {
    loop.Run();
  } catch (const Ended&) {
  }
  return 0;
}

}  // namespace
}  // namespace zolva

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  return zolva::Run(seconds > 0 ? seconds : 10.0);
}
