#include "app/win32/win32_media_keys.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/win32/win32_window.h"

namespace zolva {
namespace {

struct KeyName {
  MediaKey key;
  UINT vk;  // also the hot key's id
  const char* name;
};
constexpr KeyName kKeys[] = {
    {MediaKey::kPlayPause, VK_MEDIA_PLAY_PAUSE, "Play/Pause"},
    {MediaKey::kNext, VK_MEDIA_NEXT_TRACK, "Next"},
    {MediaKey::kPrevious, VK_MEDIA_PREV_TRACK, "Previous"},
    {MediaKey::kStop, VK_MEDIA_STOP, "Stop"},
};

}  // namespace

class Win32MediaKeys::Impl final : public Window {
 public:
  Impl(std::function<void(MediaKey)> on_key, std::ostream& reports) : on_key_(std::move(on_key)) {
    RegisterClassOnce(kMediaKeysClassName);
    CreateWindowExW(0, kMediaKeysClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                    GetModuleHandleW(nullptr), static_cast<Window*>(this));
    if (hwnd() == nullptr) {
      reports << "zolva-mp3-divo: the media keys cannot be taken: no window for them" << std::endl;
      return;
    }
    // No MOD_NOREPEAT: a key held down repeats into DesktopPlayer's merging
    // of bursts, and a key registered without modifiers meets another
    // program's registration of the same key (Wine counts the flag as part
    // of the key).
    std::string held;
    for (const KeyName& key : kKeys) {
      if (RegisterHotKey(hwnd(), static_cast<int>(key.vk), 0, key.vk)) {
        registered_.push_back(key.vk);
      } else {
        held += held.empty() ? "" : ", ";
        held += key.name;
      }
    }
    if (!held.empty()) {
      reports << "zolva-mp3-divo: media keys held by another program, left to it: " << held
              << std::endl;
    }
  }

  ~Impl() override {
    for (const UINT id : registered_) UnregisterHotKey(hwnd(), static_cast<int>(id));
  }

 private:
  bool OnMessage(UINT msg, WPARAM wparam, LPARAM, LRESULT& result) override {
    if (msg != WM_HOTKEY) return false;
    for (const KeyName& key : kKeys) {
      if (wparam == key.vk && on_key_) {
        const auto handler = on_key_;
        handler(key.key);
      }
    }
    result = 0;
    return true;
  }

  std::function<void(MediaKey)> on_key_;
  std::vector<UINT> registered_;
};

Win32MediaKeys::Win32MediaKeys(std::function<void(MediaKey)> on_key, std::ostream& reports)
    : impl_(std::make_unique<Impl>(std::move(on_key), reports)) {}

Win32MediaKeys::~Win32MediaKeys() = default;

}  // namespace zolva
