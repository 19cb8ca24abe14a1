#include "chatroom/user32/user32_window_manager.h"

#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "util/callback_guard.h"
#include "util/text.h"
#include "util/win32/unique_handle.h"

namespace zolva {
namespace {

HWND ToHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle FromHwnd(HWND window) { return reinterpret_cast<WindowHandle>(window); }

// A client that hangs must not hang the program: every message to it gives up
// after this long, or at once when the system already deems it hung. A send
// that gives up is a failure like a window that is gone.
constexpr UINT kSendTimeoutMs = 1000;
constexpr int kCaptionBuffer = 4096;
constexpr std::size_t kFirstTextBuffer = 64 * 1024;
constexpr std::size_t kLastTextBuffer = 64 * 1024 * 1024;

// The message's result; nullopt when it failed or gave up.
std::optional<LRESULT> Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  if (SendMessageTimeoutA(window, message, wparam, lparam, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                          &result) == 0) {
    return std::nullopt;
  }
  return static_cast<LRESULT>(result);
}

void CALLBACK OnWinEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                         DWORD thread, DWORD time);

}  // namespace

// The hooks of this thread and whom they tell. Out-of-context events come to
// the thread that set the hook, so each thread needs only its own.
struct WatchHooks {
  struct Owner {
    User32WindowManager* manager;
    WindowManager::WatchId id;
  };
  static std::map<HWINEVENTHOOK, Owner>& OfThisThread() {
    thread_local std::map<HWINEVENTHOOK, Owner> hooks;
    return hooks;
  }
  static void Tell(HWINEVENTHOOK hook, HWND window);
};

struct User32WindowManager::Watch {
  Watch(UniqueWinEventHook owned, HWND watched, std::function<void()> callback)
      : hook(std::move(owned)), window(watched), on_change(std::move(callback)) {}
  ~Watch() { WatchHooks::OfThisThread().erase(hook.get()); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  UniqueWinEventHook hook;
  HWND window;
  std::function<void()> on_change;
};

void WatchHooks::Tell(HWINEVENTHOOK hook, HWND window) {
  const auto& hooks = OfThisThread();
  const auto it = hooks.find(hook);
  if (it == hooks.end()) return;
  User32WindowManager& manager = *it->second.manager;
  const auto watch = manager.watches_.find(it->second.id);
  // The hook covers the whole process: only the watched window's events count.
  if (watch == manager.watches_.end() || watch->second->window != window) return;
  manager.Notify(it->second.id);
}

namespace {

void CALLBACK OnWinEvent(HWINEVENTHOOK hook, DWORD /*event*/, HWND window, LONG /*object*/,
                         LONG /*child*/, DWORD /*thread*/, DWORD /*time*/) {
  // Nothing may cross back into the system: what a watch's callback throws
  // is kept for the loop.
  GuardCallback([&] { WatchHooks::Tell(hook, window); });
}

}  // namespace

User32WindowManager::User32WindowManager() = default;

User32WindowManager::~User32WindowManager() = default;

WindowManager::WatchId User32WindowManager::WatchText(WindowHandle window,
                                                      std::function<void()> on_change) {
  if (window == kNoWindow) return 0;
  DWORD process = 0;
  if (GetWindowThreadProcessId(ToHwnd(window), &process) == 0) return 0;
  // A rich-text control tells of a new text by a value change; a plain one by
  // a name change. Out of context: nothing of ours runs in the client.
  UniqueWinEventHook hook(SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_VALUECHANGE,
                                          nullptr, OnWinEvent, process, 0, WINEVENT_OUTOFCONTEXT));
  if (!hook) return 0;
  const WatchId id = next_watch_++;
  auto& hooks = WatchHooks::OfThisThread();
  const HWINEVENTHOOK handle = hook.get();
  watches_[id] = std::make_unique<Watch>(std::move(hook), ToHwnd(window), std::move(on_change));
  hooks[handle] = {this, id};
  return id;
}

void User32WindowManager::Unwatch(WatchId id) {
  watches_.erase(id);
  due_.erase(id);
}

void User32WindowManager::Notify(WatchId id) {
  due_.insert(id);
  // A callback that reads the window may let the system deliver the next
  // event inside it: that one is left to the loop below, never nested.
  if (notifying_) return;
  notifying_ = true;
  // Cleared however the loop ends: a callback that throws leaves the
  // others due for the next event.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{notifying_};
  while (!due_.empty()) {
    const WatchId next = *due_.begin();
    due_.erase(due_.begin());
    const auto it = watches_.find(next);
    if (it == watches_.end()) continue;
    // A copy: the callback may end its own watch.
    const std::function<void()> on_change = it->second->on_change;
    on_change();
  }
}

WindowHandle User32WindowManager::FindTopLevel(std::string_view class_name) {
  const std::string name(class_name);
  return FromHwnd(FindWindowA(name.c_str(), nullptr));
}

WindowHandle User32WindowManager::FindChild(WindowHandle parent, WindowHandle after,
                                            std::string_view class_name) {
  // A null parent would search the desktop's children: not what is asked.
  if (parent == kNoWindow) return kNoWindow;
  const std::string name(class_name);
  return FromHwnd(FindWindowExA(ToHwnd(parent), ToHwnd(after), name.c_str(), nullptr));
}

WindowHandle User32WindowManager::TopChild(WindowHandle parent) {
  if (parent == kNoWindow) return kNoWindow;
  return FromHwnd(GetWindow(ToHwnd(parent), GW_CHILD));
}

int User32WindowManager::CaptionLength(WindowHandle window) {
  if (window == kNoWindow) return 0;
  // GetWindowTextLength sends WM_GETTEXTLENGTH with no time limit, to another
  // process too; GetWindowText reads another process's caption without a
  // message, so a hung client cannot stop it.
  return static_cast<int>(Caption(window, kCaptionBuffer).size());
}

std::string User32WindowManager::Caption(WindowHandle window, int buffer_size) {
  if (window == kNoWindow || buffer_size <= 1) return {};
  // Read wide and converted here: the 8-bit call maps a lookalike ("Ｚ") to
  // its best fit ("Z").
  std::wstring buffer(static_cast<std::size_t>(buffer_size), L'\0');
  const int copied = GetWindowTextW(ToHwnd(window), buffer.data(), buffer_size);
  if (copied <= 0 || copied >= buffer_size) return {};
  std::string bytes =
      ToCodePage(TextView(reinterpret_cast<const char16_t*>(buffer.data()), copied));
  if (bytes.size() >= static_cast<std::size_t>(buffer_size)) bytes.resize(buffer_size - 1);
  return bytes;
}

void User32WindowManager::SetText(WindowHandle window, std::string_view text) {
  if (window == kNoWindow) return;
  const std::string terminated(text);
  Send(ToHwnd(window), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(terminated.c_str()));
}

void User32WindowManager::SendChar(WindowHandle window, int character) {
  if (window == kNoWindow) return;
  Send(ToHwnd(window), WM_CHAR, static_cast<WPARAM>(character), 0);
}

std::string User32WindowManager::GetText(WindowHandle window) {
  if (window == kNoWindow) return {};
  const HWND hwnd = ToHwnd(window);
  // No WM_GETTEXTLENGTH first: the system may answer it for a window of the
  // other character width with a get-text of its own that no time limit
  // covers. The buffer grows until the text fits; a read that fills it is
  // repeated larger, so no line is cut.
  for (std::size_t size = kFirstTextBuffer; size <= kLastTextBuffer; size *= 4) {
    std::string buffer(size, '\0');
    const std::optional<LRESULT> read =
        Send(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer.data()));
    if (!read || *read <= 0) return {};
    if (static_cast<std::size_t>(*read) < size - 1) {
      buffer.resize(static_cast<std::size_t>(*read));
      return buffer;
    }
  }
  return {};
}

}  // namespace zolva
