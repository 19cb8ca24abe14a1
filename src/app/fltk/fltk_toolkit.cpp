#include "app/fltk/fltk_toolkit.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "app/bitmap.h"
#include "util/callback_guard.h"

namespace zolva {
namespace {

std::size_t Index(WindowId id) { return static_cast<std::size_t>(id); }

// Calls an application handler from inside an FLTK callback: a copy of the
// handler (it may replace the toolkit's events or unload this window), run
// through the callback guard so that nothing it throws crosses FLTK.
template <typename F, typename... Args>
void Raise(const F& handler, Args... args) {
  GuardCallback([&] {
    if (F copy = handler) copy(args...);
  });
}

// Asks the window manager (EWMH) to add states to a mapped window.
void AddWindowStates(::Window xid, const char* first, const char* second) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(fl_display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(fl_display, first, False));
  event.xclient.data.l[2] = second ? static_cast<long>(XInternAtom(fl_display, second, False)) : 0;
  event.xclient.data.l[3] = 1;  // from an application
  XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

class ListBox final : public Fl_Hold_Browser {
 public:
  ListBox(int x, int y, int w, int h) : Fl_Hold_Browser(x, y, w, h) {
    box(FL_BORDER_BOX);
    color(FL_BLACK);
    textcolor(FL_WHITE);
    textsize(12);
    format_char(0);  // file names may hold '@': shown as they are
    column_char(0);
    has_scrollbar(Fl_Browser_::VERTICAL);
  }
};

}  // namespace

// A top-level window with a picture drawn from its top-left corner. With a
// frame it is one pixel larger on every side and draws the frame itself, as
// the window manager adds none. The main window also holds List1, File1 and
// the "X" button.
class FltkToolkit::PictureWindow final : public Fl_Double_Window {
 public:
  PictureWindow(WindowId id, const WindowLayout& setup, const ToolkitEvents& events)
      : Fl_Double_Window(setup.client_width + 2 * Inset(setup),
                         setup.client_height + 2 * Inset(setup)),
        id_(id),
        inset_(Inset(setup)),
        client_width_(setup.client_width),
        client_height_(setup.client_height),
        events_(events) {
    if (std::optional<RgbImage> decoded = DecodeBitmap(setup.picture)) {
      pixels_ = std::move(*decoded);
      image_ = std::make_unique<Fl_RGB_Image>(pixels_.rgb.data(), pixels_.width, pixels_.height, 3);
    }
    clear_border();
    // A taskbar names the window and ties it to the desktop entry.
    label(kProgramTitle);
    xclass(kFltkWindowClass);
    if (setup.placement == Placement::kCenterScreen) {
      position((Fl::w() - w()) / 2, (Fl::h() - h()) / 2);
    }
    callback(&PictureWindow::OnCloseRequest, this);
    if (id == WindowId::kMain) {
      list1_ = Place<ListBox>(kList1Rect);
      file1_ = Place<ListBox>(kFile1Rect);
      file1_->when(FL_WHEN_CHANGED);
      file1_->callback(&PictureWindow::OnFileClick, this);
      auto* close = Place<Fl_Button>(kCommand1Rect, "X");
      close->labelsize(11);
      close->clear_visible_focus();
      close->callback(&PictureWindow::OnCloseButton, this);
    }
    end();
  }

  ListBox* list1() const { return list1_; }
  ListBox* file1() const { return file1_; }

  void SetTopmost() {
    topmost_ = true;
    ApplyHints();
  }
  bool topmost() const { return topmost_; }

  void Show() {
    show();
    // A window shown again goes back to its last place.
    ApplyHints();
  }

  void Hide() {
    force_position(1);  // the next show puts it back at this place
    hide();
  }

  void StartDrag() {
    drag_dx_ = Fl::event_x_root() - x();
    drag_dy_ = Fl::event_y_root() - y();
    dragging_ = true;
  }

 private:
  static int Inset(const WindowLayout& setup) { return setup.frame == Frame::kNone ? 0 : 1; }

  // A control at its place in the client area, inside the frame's line.
  template <typename Widget, typename... Label>
  Widget* Place(const ControlRect& place, Label... label) {
    return new Widget(inset_ + place.left, inset_ + place.top, place.width, place.height, label...);
  }

  void ApplyHints() {
    if (!shown()) return;
    const ::Window xid = fl_xid(this);
    Atom utility = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_UTILITY", False);
    XChangeProperty(fl_display, xid, XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                    32, PropModeReplace, reinterpret_cast<unsigned char*>(&utility), 1);
    AddWindowStates(xid, "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER");
    if (topmost_) AddWindowStates(xid, "_NET_WM_STATE_ABOVE", nullptr);
    XFlush(fl_display);
  }

  void draw() override {
    // When only children changed (a new selection, a scroll) FLTK redraws
    // just the damaged parts of them: the picture must stay under them
    // untouched, or it would cover what the lists do not repaint.
    if ((damage() & ~FL_DAMAGE_CHILD) == 0) {
      draw_children();
      return;
    }
    // The window's own colour shows where the picture does not reach.
    fl_color(FL_BACKGROUND_COLOR);
    fl_rectf(0, 0, w(), h());
    if (image_) {
      fl_push_clip(inset_, inset_, client_width_, client_height_);
      image_->draw(inset_, inset_);
      fl_pop_clip();
    }
    if (inset_ != 0) {
      fl_color(FL_BLACK);
      fl_rect(0, 0, w(), h());
    }
    draw_children();
  }

  int handle(int event) override {
    if (dragging_ && event == FL_DRAG) {
      position(Fl::event_x_root() - drag_dx_, Fl::event_y_root() - drag_dy_);
      return 1;
    }
    if (dragging_ && event == FL_RELEASE) {
      dragging_ = false;
      return 1;
    }
    const int used = Fl_Double_Window::handle(event);
    if (event == FL_PUSH && used == 0 && id_ == WindowId::kMain) {
      // A press on the picture, not on a control.
      Raise(events_.main_picture_pressed);
      return 1;
    }
    return used;
  }

  static void OnCloseRequest(Fl_Widget*, void* data) {
    auto* self = static_cast<PictureWindow*>(data);
    // Escape is no request to close: the windows have no keyboard role.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    Raise(self->events_.close_requested, self->id_);
  }

  static void OnCloseButton(Fl_Widget*, void* data) {
    auto* self = static_cast<PictureWindow*>(data);
    Raise(self->events_.close_button_clicked);
  }

  static void OnFileClick(Fl_Widget*, void* data) {
    auto* self = static_cast<PictureWindow*>(data);
    // A click below the last entry selects nothing: no entry was chosen.
    const int index = self->file1_->value() - 1;
    if (index >= 0) Raise(self->events_.file_list_clicked, index);
  }

  WindowId id_;
  int inset_;
  int client_width_;
  int client_height_;
  const ToolkitEvents& events_;
  RgbImage pixels_;
  std::unique_ptr<Fl_RGB_Image> image_;
  ListBox* list1_ = nullptr;  // children: owned by the window
  ListBox* file1_ = nullptr;
  bool topmost_ = false;
  bool dragging_ = false;
  int drag_dx_ = 0;
  int drag_dy_ = 0;
};

FltkToolkit::FltkToolkit() {
  Fl::visual(FL_RGB | FL_DOUBLE);
  // Makes Fl::awake() usable from other threads.
  Fl::lock();
}

FltkToolkit::~FltkToolkit() {
  for (const auto& [id, watch] : fd_watches_) Fl::remove_fd(watch->fd);
  if (watching_stack_) Fl::remove_system_handler(&FltkToolkit::OnSystemEvent);
  for (auto& window : windows_) window.reset();
  Fl::do_widget_deletion();
  Fl::unlock();
}

FltkToolkit::PictureWindow* FltkToolkit::Find(WindowId id) const {
  return windows_[Index(id)].get();
}

Fl_Window* FltkToolkit::NativeWindow(WindowId id) const { return Find(id); }

void FltkToolkit::LoadWindow(WindowId id, const WindowLayout& setup) {
  UnloadWindow(id);
  if (id == WindowId::kMain) file_entries_.clear();
  windows_[Index(id)] = std::make_unique<PictureWindow>(id, setup, events_);
}

void FltkToolkit::ShowWindow(WindowId id) {
  if (PictureWindow* window = Find(id)) {
    window->Show();
    WatchStacking();
    KeepTopmostAbove();
    Fl::flush();
  }
}

void FltkToolkit::HideWindow(WindowId id) {
  if (PictureWindow* window = Find(id)) window->Hide();
}

void FltkToolkit::UnloadWindow(WindowId id) {
  if (PictureWindow* window = windows_[Index(id)].release()) {
    window->hide();
    // The unload may come from inside one of the window's own callbacks:
    // FLTK deletes it once that has returned.
    Fl::delete_widget(window);
  }
}

void FltkToolkit::KeepOnTop(WindowId id) {
  if (PictureWindow* window = Find(id)) {
    window->SetTopmost();
    if (window->shown()) {
      WatchStacking();
      KeepTopmostAbove();
    }
  }
}

// A window manager keeps windows with the "above" state over the others; a
// bare X server knows no such state and stacks whatever is raised or mapped
// last on top. So the toolkit watches the top-level stacking itself and puts
// its topmost windows back over any ordinary window that came above them.
void FltkToolkit::WatchStacking() {
  if (watching_stack_) return;
  watching_stack_ = true;
  const ::Window root = RootWindow(fl_display, fl_screen);
  XWindowAttributes attributes;
  long mask = 0;
  if (XGetWindowAttributes(fl_display, root, &attributes)) mask = attributes.your_event_mask;
  XSelectInput(fl_display, root, mask | SubstructureNotifyMask);
  Fl::add_system_handler(&FltkToolkit::OnSystemEvent, this);
}

int FltkToolkit::OnSystemEvent(void* event, void* data) {
  const auto* x = static_cast<const XEvent*>(event);
  const ::Window root = RootWindow(fl_display, fl_screen);
  if ((x->type == ConfigureNotify && x->xconfigure.event == root) ||
      (x->type == MapNotify && x->xmap.event == root)) {
    static_cast<FltkToolkit*>(data)->KeepTopmostAbove();
  }
  return 0;  // FLTK goes on handling the event as usual
}

namespace {

// The child of the root that holds `window`: the window itself in a bare
// server, the frame a reparenting window manager put around it otherwise.
::Window RootLevelOf(::Window window) {
  const ::Window root = RootWindow(fl_display, fl_screen);
  for (;;) {
    ::Window root_return = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(fl_display, window, &root_return, &parent, &children, &count)) return window;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

// A window that a topmost window must stay above: mapped, and placed by the
// window manager rather than a menu or tooltip that stacks itself.
bool IsOrdinaryShown(::Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(fl_display, window, &attributes) &&
         attributes.map_state == IsViewable && !attributes.override_redirect;
}

}  // namespace

void FltkToolkit::KeepTopmostAbove() {
  struct Ours {
    ::Window root_level, xid;
  };
  std::vector<Ours> ours;
  for (const auto& window : windows_) {
    if (window && window->topmost() && window->shown() && window->visible()) {
      const ::Window xid = fl_xid(window.get());
      ours.push_back({RootLevelOf(xid), xid});
    }
  }
  if (ours.empty()) return;
  ::Window root_return = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(fl_display, RootWindow(fl_display, fl_screen), &root_return, &parent, &children,
                  &count)) {
    return;
  }
  const auto find = [&](::Window root_level) {
    return std::find_if(ours.begin(), ours.end(),
                        [&](const Ours& o) { return o.root_level == root_level; });
  };
  // Bottom to top: once one of ours is passed, an ordinary window above it
  // covers it.
  bool passed_ours = false, covered = false;
  for (unsigned i = 0; i < count && !covered; ++i) {
    if (find(children[i]) != ours.end()) {
      passed_ours = true;
    } else if (passed_ours && IsOrdinaryShown(children[i])) {
      covered = true;
    }
  }
  if (covered) {
    // Raised in their present order, so they keep it among themselves.
    for (unsigned i = 0; i < count; ++i) {
      if (auto it = find(children[i]); it != ours.end()) XRaiseWindow(fl_display, it->xid);
    }
    XFlush(fl_display);
  }
  XFree(children);
}

void FltkToolkit::DragWindow(WindowId id) {
  if (PictureWindow* window = Find(id)) window->StartDrag();
}

void FltkToolkit::AddHelpLine(const Text& line) {
  if (PictureWindow* window = Find(WindowId::kMain)) {
    window->list1()->add(ToUtf8(line).c_str());
  }
}

void FltkToolkit::ShowFileList(const std::vector<Text>& entries, int selected_index) {
  PictureWindow* window = Find(WindowId::kMain);
  if (window == nullptr) return;
  ListBox* list = window->file1();
  // The application shows the list again after every click; refilling it
  // would lose the scroll position, so only the selection moves then.
  if (entries != file_entries_) {
    list->clear();
    for (const Text& entry : entries) list->add(ToUtf8(entry).c_str());
    file_entries_ = entries;
  }
  if (selected_index >= 0 && selected_index < list->size()) {
    list->value(selected_index + 1);
  } else {
    list->deselect();
  }
}

bool FltkToolkit::DispatchPending() {
  // Fl::check takes every event pending: it cannot stop at a failed callback.
  const bool any = Fl::ready() != 0;
  Fl::check();
  return any;
}

void FltkToolkit::WaitFor(double seconds) {
  if (std::isfinite(seconds)) {
    Fl::wait(seconds);
  } else {
    Fl::wait();
  }
}

void FltkToolkit::Wake() { Fl::awake(); }

DescriptorWatch::WatchId FltkToolkit::WatchOnce(int fd, Wants wants, std::function<void()> ready) {
  const WatchId id = next_watch_++;
  auto watch = std::make_unique<FdWatch>(FdWatch{this, id, fd, std::move(ready)});
  int when = FL_READ | FL_WRITE;
  if (wants == Wants::kRead) when = FL_READ;
  if (wants == Wants::kWrite) when = FL_WRITE;
  Fl::add_fd(fd, when | FL_EXCEPT, &FltkToolkit::OnFd, watch.get());
  fd_watches_[id] = std::move(watch);
  return id;
}

void FltkToolkit::Unwatch(WatchId id) {
  const auto it = fd_watches_.find(id);
  if (it == fd_watches_.end()) return;
  Fl::remove_fd(it->second->fd);
  fd_watches_.erase(it);
}

void FltkToolkit::OnFd(int fd, void* data) {
  auto* watch = static_cast<FdWatch*>(data);
  FltkToolkit& owner = *watch->owner;
  // Once: over before it runs, which may watch the descriptor again.
  Fl::remove_fd(fd);
  auto node = owner.fd_watches_.extract(watch->id);
  if (node.empty()) return;
  std::function<void()> ready = std::move(node.mapped()->ready);
  GuardCallback(ready);
}

}  // namespace zolva
