#pragma once
// The program as an MPRIS player on the D-Bus session bus, through sd-bus:
// org.mpris.MediaPlayer2.zolva_mp3_divo (".instance<PID>" added when the
// name is held), serving /org/mpris/MediaPlayer2 with the interfaces
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player over a
// DesktopPlayer.
//
// The connection is served on the event loop's thread only: a thread of its
// own waits on the bus's socket and posts to the loop, never touching the
// bus or the commands. A bus callback only answers and presses the key it
// asks for; the key's command runs from the loop later (DesktopPlayer), so a
// call never waits for a command, and one that ends the program (Quit) has
// its answer sent before.
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "app/desktop_player.h"
#include "util/event_loop.h"

struct sd_bus;

namespace zolva {

class MprisService {
 public:
  static constexpr char kBusName[] = "org.mpris.MediaPlayer2.zolva_mp3_divo";
  static constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";

  // Connects to the session bus and asks for the name. Without a bus (none
  // set, or none reachable) says so in one line on `errors` and serves
  // nothing; a bus that goes away later is said once, and the program goes
  // on without it.
  MprisService(DesktopPlayer& player, EventLoop& loop, std::ostream& errors);
  ~MprisService();
  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  // The name owned on the bus; empty until the bus has granted one.
  const std::string& bus_name() const { return bus_name_; }

  // For the bus callbacks (mpris_service.cpp).
  struct Access;

 private:
  class SocketWatch;
  struct Snapshot {
    PlaybackStatus status = PlaybackStatus::kStopped;
    double volume = 0;
    TrackMetadata metadata;
    bool cd_mode = false;
  };

  Snapshot Take() const;
  static std::string InstanceName();
  void RequestName(const std::string& name);
  int OnNameReply(void* reply);
  // Runs what the bus has for us, then waits on the socket again.
  void Process();
  void Rearm();
  void ScheduleRefresh();
  // Tells the bus what changed since the last time.
  void Refresh();
  void Lost(int error);

  DesktopPlayer& player_;
  EventLoop& loop_;
  std::ostream& errors_;
  sd_bus* bus_ = nullptr;
  std::unique_ptr<SocketWatch> watch_;
  std::string bus_name_;
  bool asked_instance_ = false;
  Snapshot told_;
  bool refresh_posted_ = false;
  // Posted tasks check it: they may outlive the service in the loop's queue.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zolva
