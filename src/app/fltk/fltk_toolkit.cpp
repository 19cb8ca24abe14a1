#include "app/fltk/fltk_toolkit.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "app/bitmap.h"

namespace zolva {
namespace {

std::size_t Index(WindowId id) { return static_cast<std::size_t>(id); }

// Calls an application handler from inside an FLTK callback: a copy of the
// handler (it may replace the toolkit's events or unload this window), and
// any exception kept for the toolkit to throw outside FLTK.
template <typename F, typename... Args>
void Raise(std::exception_ptr& failure, const F& handler, Args... args) {
  try {
    if (F copy = handler) copy(args...);
  } catch (...) {
    failure = std::current_exception();
  }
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
  PictureWindow(WindowId id, const WindowSpec& setup, const ToolkitEvents& events,
                std::exception_ptr& failure)
      : Fl_Double_Window(setup.client_width + 2 * Inset(setup),
                         setup.client_height + 2 * Inset(setup)),
        id_(id),
        inset_(Inset(setup)),
        client_width_(setup.client_width),
        client_height_(setup.client_height),
        events_(events),
        failure_(failure) {
    if (std::optional<RgbImage> decoded = DecodeBitmap(setup.picture)) {
      pixels_ = std::move(*decoded);
      image_ = std::make_unique<Fl_RGB_Image>(pixels_.rgb.data(), pixels_.width, pixels_.height, 3);
    }
    clear_border();
    if (setup.placement == Placement::kCenterScreen) {
      position((Fl::w() - w()) / 2, (Fl::h() - h()) / 2);
    }
    callback(&PictureWindow::OnCloseRequest, this);
    if (id == WindowId::kDefault) {
      list1_ = new ListBox(inset_ + 96, inset_ + 40, 233, 54);
      file1_ = new ListBox(inset_ + 96, inset_ + 112, 233, 54);
      file1_->when(FL_WHEN_CHANGED);
      file1_->callback(&PictureWindow::OnFileClick, this);
      auto* close = new Fl_Button(inset_ + 320, inset_, 16, 16, "X");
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
  static int Inset(const WindowSpec& setup) { return setup.frame == Frame::kNone ? 0 : 1; }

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
    if (event == FL_PUSH && used == 0 && id_ == WindowId::kDefault) {
      // A press on the picture, not on a control.
      Raise(failure_, events_.main_picture_pressed);
      return 1;
    }
    return used;
  }

  static void OnCloseRequest(Fl_Widget*, void* data) {
    auto* self = static_cast<PictureWindow*>(data);
    // Escape is no request to close: the windows have no keyboard role.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    Raise(self->failure_, self->events_.close_requested, self->id_);
  }

  static void OnCloseButton(Fl_Widget*, void* data) {
    auto* self = static_cast<PictureWindow*>(data);
    Raise(self->failure_, self->events_.close_button_clicked);
  }

  static void OnFileClick(Fl_Widget*, void* data) {
    auto* self = static_cast<PictureWindow*>(data);
    // A click below the last entry selects nothing: no entry was chosen.
    const int index = self->file1_->value() - 1;
    if (index >= 0) Raise(self->failure_, self->events_.file_list_clicked, index);
  }

  WindowId id_;
  int inset_;
  int client_width_;
  int client_height_;
  const ToolkitEvents& events_;
  std::exception_ptr& failure_;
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
  for (auto& window : windows_) window.reset();
  Fl::do_widget_deletion();
  Fl::unlock();
}

FltkToolkit::PictureWindow* FltkToolkit::Find(WindowId id) const {
  return windows_[Index(id)].get();
}

Fl_Window* FltkToolkit::NativeWindow(WindowId id) const { return Find(id); }

void FltkToolkit::LoadWindow(WindowId id, const WindowSpec& setup) {
  UnloadWindow(id);
  if (id == WindowId::kDefault) file_entries_.clear();
  windows_[Index(id)] = std::make_unique<PictureWindow>(id, setup, events_, pending_exception_);
}

void FltkToolkit::ShowWindow(WindowId id) {
  if (PictureWindow* window = Find(id)) {
    window->Show();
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

bool FltkToolkit::IsVisible(WindowId id) const {
  PictureWindow* window = Find(id);
  return window != nullptr && window->visible() != 0;
}

void FltkToolkit::KeepOnTop(WindowId id) {
  if (PictureWindow* window = Find(id)) window->SetTopmost();
}

void FltkToolkit::DragWindow(WindowId id) {
  if (PictureWindow* window = Find(id)) window->StartDrag();
}

void FltkToolkit::AddHelpLine(const Text& line) {
  if (PictureWindow* window = Find(WindowId::kDefault)) {
    window->list1()->add(ToUtf8(line).c_str());
  }
}

void FltkToolkit::ShowFileList(const std::vector<Text>& entries, int selected_index) {
  PictureWindow* window = Find(WindowId::kDefault);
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

void FltkToolkit::RethrowPending() {
  if (pending_exception_) std::rethrow_exception(std::exchange(pending_exception_, nullptr));
}

bool FltkToolkit::DispatchPending() {
  const bool any = Fl::ready() != 0;
  Fl::check();
  RethrowPending();
  return any;
}

void FltkToolkit::WaitFor(double seconds) {
  if (std::isfinite(seconds)) {
    Fl::wait(seconds);
  } else {
    Fl::wait();
  }
  RethrowPending();
}

void FltkToolkit::Wake() { Fl::awake(); }

}  // namespace zolva
