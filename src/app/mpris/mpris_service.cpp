#include "app/mpris/mpris_service.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <ostream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace zolva {

// The bus's socket, waited on by a thread that only posts: the loop says what
// to wait for (Arm), the thread tells the loop once that came (`ready`) and
// waits for the next Arm.
class MprisService::SocketWatch {
 public:
  explicit SocketWatch(std::function<void()> ready) : ready_(std::move(ready)) {
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    thread_ = std::thread([this] { Run(); });
  }
  ~SocketWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    Wake();
    cv_.notify_one();
    thread_.join();
    close(wake_fd_);
  }
  SocketWatch(const SocketWatch&) = delete;
  SocketWatch& operator=(const SocketWatch&) = delete;

  // `timeout_ms` -1: none.
  void Arm(int fd, short events, int timeout_ms) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      fd_ = fd;
      events_ = events;
      deadline_ = timeout_ms < 0 ? std::optional<Clock::time_point>()
                                 : Clock::now() + std::chrono::milliseconds(timeout_ms);
      armed_ = true;
      ++generation_;
    }
    Wake();
    cv_.notify_one();
  }

 private:
  using Clock = std::chrono::steady_clock;

  void Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      if (!armed_) {
        cv_.wait(lock);
        continue;
      }
      const std::uint64_t generation = generation_;
      pollfd fds[2] = {{fd_, events_, 0}, {wake_fd_, POLLIN, 0}};
      int timeout = -1;
      if (deadline_) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now()).count();
        timeout = left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
      }
      lock.unlock();
      const int n = poll(fds, 2, timeout);
      if (fds[1].revents != 0) {
        std::uint64_t drained = 0;
        [[maybe_unused]] const ssize_t r = read(wake_fd_, &drained, sizeof drained);
      }
      lock.lock();
      if (stop_ || generation != generation_) continue;  // re-armed meanwhile
      const bool due = deadline_ && Clock::now() >= *deadline_;
      if ((n > 0 && fds[0].revents != 0) || due) {
        armed_ = false;
        lock.unlock();
        ready_();
        lock.lock();
      }
    }
  }

  std::function<void()> ready_;
  int wake_fd_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool armed_ = false;
  std::uint64_t generation_ = 0;
  int fd_ = -1;
  short events_ = 0;
  std::optional<Clock::time_point> deadline_;
};

namespace {

constexpr char kRootInterface[] = "org.mpris.MediaPlayer2";
constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
constexpr char kIdentity[] = "Zolva MP3 D-Ivo";
constexpr char kDesktopEntry[] = "zolva-mp3-divo";
constexpr char kNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
constexpr char kTrackPrefix[] = "/org/mpris/MediaPlayer2/Track/";
// The name request's answers (the bus daemon's replies to RequestName).
constexpr std::uint32_t kPrimaryOwner = 1;
constexpr std::uint32_t kAlreadyOwner = 4;
// Bus messages run in one pass at most; the rest at the next, so a flood of
// calls leaves the loop its other work.
constexpr int kMessagesPerPass = 64;

// Nothing is thrown into sd-bus: a callback that fails says so to its caller.
template <typename F>
int NoThrow(F&& f) noexcept {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return -ENOMEM;
  } catch (...) {
    return -EIO;
  }
}

const char* StatusName(PlaybackStatus status) {
  switch (status) {
    case PlaybackStatus::kPlaying:
      return "Playing";
    case PlaybackStatus::kPaused:
      return "Paused";
    case PlaybackStatus::kStopped:
      break;
  }
  return "Stopped";
}

int AppendEntry(sd_bus_message* m, const char* key, const char* type, const void* value) {
  int r = sd_bus_message_open_container(m, 'e', "sv");
  if (r >= 0) r = sd_bus_message_append_basic(m, 's', key);
  if (r >= 0) r = sd_bus_message_open_container(m, 'v', type);
  if (r >= 0) r = sd_bus_message_append_basic(m, type[0], value);
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

int AppendMetadata(sd_bus_message* m, const TrackMetadata& track) {
  int r = sd_bus_message_open_container(m, 'a', "{sv}");
  if (r < 0) return r;
  const std::string id =
      track.id == 0 ? std::string(kNoTrack) : kTrackPrefix + std::to_string(track.id);
  r = AppendEntry(m, "mpris:trackid", "o", id.c_str());
  if (r >= 0 && track.id != 0) {
    const std::string title = ToUtf8(track.title);
    r = AppendEntry(m, "xesam:title", "s", title.c_str());
    if (r >= 0 && !track.artist.empty()) {
      const std::string artist = ToUtf8(track.artist);
      r = sd_bus_message_append(m, "{sv}", "xesam:artist", "as", 1, artist.c_str());
    }
    if (r >= 0 && !track.album.empty()) {
      const std::string album = ToUtf8(track.album);
      r = AppendEntry(m, "xesam:album", "s", album.c_str());
    }
    if (r >= 0 && !track.url.empty()) r = AppendEntry(m, "xesam:url", "s", track.url.c_str());
    if (r >= 0 && track.length_us > 0) {
      const std::int64_t length = track.length_us;
      r = AppendEntry(m, "mpris:length", "x", &length);
    }
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

}  // namespace

// The callbacks of the vtables, with the service's insides at hand.
struct MprisService::Access {
  static MprisService& Of(void* userdata) { return *static_cast<MprisService*>(userdata); }

  template <void (DesktopPlayer::*action)()>
  static int Method(sd_bus_message* m, void* userdata, sd_bus_error*) {
    return NoThrow([&] {
      // The key only records itself: its command runs from the loop.
      (Of(userdata).player_.*action)();
      return sd_bus_reply_method_return(m, "");
    });
  }

  // Seeking is not offered (CanSeek is false): the calls change nothing.
  static int Ignored(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "");
  }

  static int OpenUri(sd_bus_message*, void*, sd_bus_error* error) {
    return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED, "opening addresses is not offered");
  }

  template <bool value>
  static int Bool(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                  sd_bus_error*) {
    return sd_bus_message_append(reply, "b", value ? 1 : 0);
  }

  static int Identity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                      sd_bus_error*) {
    return sd_bus_message_append(reply, "s", kIdentity);
  }

  static int DesktopEntry(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                          void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", kDesktopEntry);
  }

  static int NoStrings(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                       sd_bus_error*) {
    return sd_bus_message_append(reply, "as", 0);
  }

  static int Rate(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                  sd_bus_error*) {
    return sd_bus_message_append(reply, "d", 1.0);
  }

  static int Status(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                    void* userdata, sd_bus_error*) {
    return NoThrow([&] {
      return sd_bus_message_append(reply, "s", StatusName(Of(userdata).player_.Status()));
    });
  }

  static int Metadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                      void* userdata, sd_bus_error*) {
    return NoThrow([&] { return AppendMetadata(reply, Of(userdata).player_.Metadata()); });
  }

  static int Volume(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                    void* userdata, sd_bus_error*) {
    return sd_bus_message_append(reply, "d", Of(userdata).player_.Volume());
  }

  static int SetVolume(sd_bus*, const char*, const char*, const char*, sd_bus_message* value,
                       void* userdata, sd_bus_error* error) {
    return NoThrow([&] {
      double level = 0;
      const int r = sd_bus_message_read(value, "d", &level);
      if (r < 0) return r;
      if (!std::isfinite(level)) {
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS,
                                "the volume must be a number from 0.0 to 1.0");
      }
      MprisService& self = Of(userdata);
      if (self.player_.cd_mode()) {
        return sd_bus_error_set(error, SD_BUS_ERROR_PROPERTY_READ_ONLY,
                                "the CD player's volume cannot be set");
      }
      self.player_.SetVolume(level);
      return 0;
    });
  }

  static int Position(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                      void* userdata, sd_bus_error*) {
    const std::int64_t position = Of(userdata).player_.PositionUs();
    return sd_bus_message_append(reply, "x", position);
  }

  static int CanGoPrevious(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                           void* userdata, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", Of(userdata).player_.cd_mode() ? 1 : 0);
  }

  static int CanPause(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                      void* userdata, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", Of(userdata).player_.cd_mode() ? 0 : 1);
  }

  static int NameReply(sd_bus_message* m, void* userdata, sd_bus_error*) {
    return NoThrow([&] { return Of(userdata).OnNameReply(m); });
  }
};

namespace {

using A = MprisService::Access;
constexpr auto kEmits = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;
constexpr auto kConst = SD_BUS_VTABLE_PROPERTY_CONST;

const sd_bus_vtable kRootVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", (A::Method<&DesktopPlayer::Raise>), SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", (A::Method<&DesktopPlayer::Quit>), SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanQuit", "b", A::Bool<true>, 0, kConst),
    SD_BUS_PROPERTY("CanRaise", "b", A::Bool<true>, 0, kConst),
    SD_BUS_PROPERTY("HasTrackList", "b", A::Bool<false>, 0, kConst),
    SD_BUS_PROPERTY("Identity", "s", A::Identity, 0, kConst),
    SD_BUS_PROPERTY("DesktopEntry", "s", A::DesktopEntry, 0, kConst),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", A::NoStrings, 0, kConst),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", A::NoStrings, 0, kConst),
    SD_BUS_VTABLE_END};

const sd_bus_vtable kPlayerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", (A::Method<&DesktopPlayer::Next>), SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", (A::Method<&DesktopPlayer::Previous>),
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", (A::Method<&DesktopPlayer::Pause>), SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", (A::Method<&DesktopPlayer::PlayPause>),
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", (A::Method<&DesktopPlayer::Stop>), SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", (A::Method<&DesktopPlayer::Play>), SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", A::Ignored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", A::Ignored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", A::OpenUri, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", A::Status, 0, kEmits),
    SD_BUS_PROPERTY("Rate", "d", A::Rate, 0, kConst),
    SD_BUS_PROPERTY("MinimumRate", "d", A::Rate, 0, kConst),
    SD_BUS_PROPERTY("MaximumRate", "d", A::Rate, 0, kConst),
    SD_BUS_PROPERTY("Metadata", "a{sv}", A::Metadata, 0, kEmits),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", A::Volume, A::SetVolume, 0,
                             kEmits | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Position", "x", A::Position, 0, 0),
    SD_BUS_PROPERTY("CanGoNext", "b", A::Bool<true>, 0, kConst),
    SD_BUS_PROPERTY("CanGoPrevious", "b", A::CanGoPrevious, 0, kEmits),
    SD_BUS_PROPERTY("CanPlay", "b", A::Bool<true>, 0, kConst),
    SD_BUS_PROPERTY("CanPause", "b", A::CanPause, 0, kEmits),
    SD_BUS_PROPERTY("CanSeek", "b", A::Bool<false>, 0, kConst),
    SD_BUS_PROPERTY("CanControl", "b", A::Bool<true>, 0, kConst),
    SD_BUS_VTABLE_END};

std::string Why(int error) { return std::strerror(error < 0 ? -error : error); }

}  // namespace

MprisService::MprisService(DesktopPlayer& player, EventLoop& loop, std::ostream& errors)
    : player_(player), loop_(loop), errors_(errors) {
  int r = sd_bus_open_user(&bus_);
  if (r >= 0)
    r = sd_bus_add_object_vtable(bus_, nullptr, kObjectPath, kRootInterface, kRootVtable, this);
  if (r >= 0) {
    r = sd_bus_add_object_vtable(bus_, nullptr, kObjectPath, kPlayerInterface, kPlayerVtable, this);
  }
  if (r < 0) {
    errors_ << "zolva-mp3-divo: no session bus (" << Why(r)
            << "); the desktop's media controls are off\n";
    if (bus_ != nullptr) bus_ = sd_bus_close_unref(bus_);
    return;
  }
  told_ = Take();
  RequestName(kBusName);
  player_.SetChangeListener([this] { ScheduleRefresh(); });
  const std::weak_ptr<int> alive = alive_;
  watch_ = std::make_unique<SocketWatch>([this, alive] {
    loop_.Post([this, alive] {
      if (!alive.expired()) Process();
    });
  });
  Rearm();
}

MprisService::~MprisService() {
  player_.SetChangeListener(nullptr);
  watch_.reset();
  if (bus_ == nullptr) return;
  // The last answers (Quit's) go out; a bus that takes nothing holds the end
  // of the program a moment only.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
  while (sd_bus_is_open(bus_) > 0 && (sd_bus_get_events(bus_) & POLLOUT) != 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd fd{sd_bus_get_fd(bus_), POLLOUT, 0};
    if (poll(&fd, 1, static_cast<int>(left)) <= 0) break;
    if (sd_bus_process(bus_, nullptr) < 0) break;
  }
  sd_bus_close_unref(bus_);
}

MprisService::Snapshot MprisService::Take() const {
  return Snapshot{player_.Status(), player_.Volume(), player_.Metadata(), player_.cd_mode()};
}

void MprisService::RequestName(const std::string& name) {
  const int r = sd_bus_request_name_async(bus_, nullptr, name.c_str(), 0, Access::NameReply, this);
  if (r < 0) Lost(r);
}

int MprisService::OnNameReply(void* reply) {
  auto* m = static_cast<sd_bus_message*>(reply);
  if (sd_bus_message_is_method_error(m, nullptr)) {
    // A connection that ends before the answer is said once, by Lost.
    if (sd_bus_is_open(bus_) <= 0) return 0;
    const sd_bus_error* error = sd_bus_message_get_error(m);
    errors_ << "zolva-mp3-divo: the session bus gave no player name ("
            << (error != nullptr && error->message != nullptr ? error->message : "refused")
            << "); the desktop's media controls are off\n";
    return 0;
  }
  std::uint32_t answer = 0;
  if (sd_bus_message_read(m, "u", &answer) < 0) return 0;
  const bool first_try = !asked_instance_;
  if (answer == kPrimaryOwner || answer == kAlreadyOwner) {
    bus_name_ = first_try ? kBusName : InstanceName();
  } else if (first_try) {
    // Held by another copy or program: the MPRIS rule's name of this one.
    asked_instance_ = true;
    RequestName(InstanceName());
  } else {
    errors_ << "zolva-mp3-divo: the session bus gave no player name (" << InstanceName()
            << " is held); the desktop's media controls are off\n";
  }
  return 0;
}

std::string MprisService::InstanceName() {
  return std::string(kBusName) + ".instance" + std::to_string(getpid());
}

void MprisService::Process() {
  if (bus_ == nullptr) return;
  for (int i = 0; i < kMessagesPerPass; ++i) {
    const int r = sd_bus_process(bus_, nullptr);
    if (r < 0) return Lost(r);
    if (r == 0) return Rearm();
  }
  // More waits: after the loop's other work.
  const std::weak_ptr<int> alive = alive_;
  loop_.Post([this, alive] {
    if (!alive.expired()) Process();
  });
}

void MprisService::Rearm() {
  if (bus_ == nullptr || !watch_) return;
  if (sd_bus_is_open(bus_) <= 0) return Lost(-ENOTCONN);
  const int events = sd_bus_get_events(bus_);
  if (events < 0) return Lost(events);
  std::uint64_t until = UINT64_MAX;
  int timeout_ms = -1;
  if (sd_bus_get_timeout(bus_, &until) >= 0 && until != UINT64_MAX) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t now_us = static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
                                 static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
    timeout_ms =
        until <= now_us
            ? 0
            : static_cast<int>(std::min<std::uint64_t>((until - now_us + 999) / 1000, 60000));
  }
  watch_->Arm(sd_bus_get_fd(bus_), static_cast<short>(events), timeout_ms);
}

void MprisService::ScheduleRefresh() {
  if (refresh_posted_ || bus_ == nullptr) return;
  refresh_posted_ = true;
  const std::weak_ptr<int> alive = alive_;
  loop_.Post([this, alive] {
    if (alive.expired()) return;
    refresh_posted_ = false;
    Refresh();
  });
}

void MprisService::Refresh() {
  if (bus_ == nullptr) return;
  const Snapshot now = Take();
  std::vector<const char*> changed;
  if (now.status != told_.status) changed.push_back("PlaybackStatus");
  if (now.volume != told_.volume) changed.push_back("Volume");
  if (!(now.metadata == told_.metadata)) changed.push_back("Metadata");
  if (now.cd_mode != told_.cd_mode) {
    changed.push_back("CanPause");
    changed.push_back("CanGoPrevious");
  }
  told_ = now;
  if (changed.empty()) return;
  changed.push_back(nullptr);
  const int r = sd_bus_emit_properties_changed_strv(bus_, kObjectPath, kPlayerInterface,
                                                    const_cast<char**>(changed.data()));
  if (r < 0) return Lost(r);
  Rearm();
}

void MprisService::Lost(int error) {
  if (bus_ == nullptr) return;
  errors_ << "zolva-mp3-divo: "
          << (bus_name_.empty() ? "no session bus (" : "the session bus went away (") << Why(error)
          << "); the desktop's media controls are off\n";
  errors_.flush();
  bus_name_.clear();
  player_.SetChangeListener(nullptr);
  bus_ = sd_bus_close_unref(bus_);
  // What its thread may have posted meanwhile finds no bus.
  watch_.reset();
}

}  // namespace zolva
