#include "app/fltk/fltk_chat_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <deque>
#include <string>

#include "app/fltk/fltk_toolkit.h"
#include "app/room_entry.h"
#include "util/callback_guard.h"

namespace zolva {
namespace {

constexpr Fl_Font kTextFont = FL_HELVETICA;
constexpr Fl_Font kSpeakerFont = FL_HELVETICA_BOLD;
constexpr int kTextSize = 14;
constexpr int kMargin = 4;
// The room window keeps as many lines as the client's own transcript.
constexpr std::size_t kMaxLines = Transcript::kDefaultLineLimit;

// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8000 gives 255, 128, 0.
Fl_Color ToFlColor(Colour c) { return fl_rgb_color((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff); }

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The transcript: lines wrapped at spaces to the width of the view, newest
// at the bottom; it follows new lines while scrolled to the end.
class TranscriptView final : public Fl_Group {
 public:
  TranscriptView(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {
    box(FL_DOWN_BOX);
    color(FL_WHITE);
    scrollbar_ =
        new Fl_Scrollbar(x + w - Fl::scrollbar_size() - 2, y + 2, Fl::scrollbar_size(), h - 4);
    scrollbar_->type(FL_VERTICAL);
    scrollbar_->linesize(1);
    scrollbar_->callback(
        [](Fl_Widget*, void* self) { static_cast<TranscriptView*>(self)->redraw(); }, this);
    // Closes the group, or the entry field and button created next would become children of this
    // view.
    end();
  }

  void AddLine(const Text& speaker, const Text& text, const std::vector<Colour>& colours,
               const std::vector<bool>& linked) {
    // Must be read before the line is added. With 30 rows and 20 visible the last position is 10;
    // one more row makes it 11, and a view at 10 would no longer count as at the end.
    const bool at_end = scrollbar_->value() >= MaxFirstRow();
    Line line;
    if (!speaker.empty()) {
      Append(line, speaker + u":", kSpeakerFont, FL_BLACK, false);
      Append(line, u" ", kTextFont, FL_BLACK, false);
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::size_t n = 1;
      if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) n = 2;
      // Colours and link flags are indexed by UTF-16 unit, so a surrogate pair takes those of its
      // first half. Characters past the end of either list get the default colour or no underline.
      const Colour colour = i < colours.size() ? colours[i] : kDefaultTextColour;
      Append(line, text.substr(i, n), kTextFont, ToFlColor(colour), i < linked.size() && linked[i]);
      i += n - 1;
    }
    lines_.push_back(std::move(line));
    if (lines_.size() > kMaxLines) {
      lines_.pop_front();
      // Rows name their line by index, and dropping the oldest line shifts every index by one, so
      // all rows are rebuilt.
      Rewrap();
    } else {
      Wrap(lines_.size() - 1);
    }
    UpdateScrollbar(at_end);
    redraw();
  }

  void resize(int x, int y, int w, int h) override {
    Fl_Group::resize(x, y, w, h);
    // Fl_Group::resize scales children along with the group; this puts the scrollbar back to its
    // fixed width at the right edge.
    scrollbar_->resize(x + w - Fl::scrollbar_size() - 2, y + 2, Fl::scrollbar_size(), h - 4);
    const bool at_end = scrollbar_->value() >= MaxFirstRow();
    Rewrap();
    UpdateScrollbar(at_end);
  }

  int handle(int event) override {
    if (event == FL_MOUSEWHEEL) {
      scrollbar_->value(std::clamp(scrollbar_->value() + 3 * Fl::event_dy(), 0, MaxFirstRow()));
      redraw();
      return 1;
    }
    return Fl_Group::handle(event);
  }

 private:
  // The width is measured once, in the glyph's own font, so rewrapping after a resize needs no new
  // measuring and drawing advances by the same amounts.
  struct Glyph {
    std::string utf8;
    Fl_Font font;
    Fl_Color colour;
    int width;
    bool space;
    bool link;  // underlined, as the client shows links
  };
  struct Line {
    std::vector<Glyph> glyphs;
  };
  struct Row {
    std::size_t line, begin, end;  // glyphs [begin, end) of lines_[line]
  };

  static void Append(Line& line, const Text& chars, Fl_Font font, Fl_Color colour, bool link) {
    fl_font(font, kTextSize);
    for (std::size_t i = 0; i < chars.size(); ++i) {
      std::size_t n = (IsHighSurrogate(chars[i]) && i + 1 < chars.size()) ? 2 : 1;
      std::string utf8 = ToUtf8(TextView(chars).substr(i, n));
      const bool tab = chars[i] == u'\t';
      // A tab becomes four spaces in a single glyph. It counts as a space, so a row may break
      // after it.
      if (tab) utf8 = "    ";
      const int width = static_cast<int>(fl_width(utf8.c_str()));
      line.glyphs.push_back({std::move(utf8), font, colour, width, tab || chars[i] == u' ', link});
      i += n - 1;
    }
  }

  // Takes off the scrollbar, both margins and a 2-pixel frame on each side: a view 548 wide with a
  // 16-pixel scrollbar leaves 520.
  int TextWidth() const { return std::max(20, w() - Fl::scrollbar_size() - 2 * kMargin - 4); }
  int RowHeight() const {
    fl_font(kTextFont, kTextSize);
    return fl_height();
  }
  int VisibleRows() const { return std::max(1, (h() - 4 - 2 * kMargin) / RowHeight()); }
  int MaxFirstRow() const { return std::max(0, static_cast<int>(rows_.size()) - VisibleRows()); }

  void Rewrap() {
    rows_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) Wrap(i);
  }

  // Breaks a line into rows: after the last space that fits, or mid-word
  // when a word alone is wider than the view.
  void Wrap(std::size_t index) {
    const std::vector<Glyph>& glyphs = lines_[index].glyphs;
    const int limit = TextWidth();
    std::size_t begin = 0;
    while (true) {
      int width = 0;
      std::size_t end = begin, last_break = begin;
      // The first glyph is taken even if it is too wide, so every pass moves forward and the loop
      // ends. An empty line still gets one empty row.
      while (end < glyphs.size() && (end == begin || width + glyphs[end].width <= limit)) {
        width += glyphs[end].width;
        if (glyphs[end].space) last_break = end + 1;
        ++end;
      }
      // With glyphs 10 wide and a limit of 60, "abc defgh" first takes six glyphs, up to "e". The
      // last space ends at 4, so the rows are [0, 4) and [4, 9).
      if (end < glyphs.size() && last_break > begin) end = last_break;
      rows_.push_back({index, begin, end});
      if (end >= glyphs.size()) break;
      begin = end;
    }
  }

  void UpdateScrollbar(bool follow) {
    const int visible = VisibleRows();
    const int total = static_cast<int>(rows_.size());
    const int first = follow ? MaxFirstRow() : std::min(scrollbar_->value(), MaxFirstRow());
    scrollbar_->value(first, visible, 0, std::max(total, visible));
  }

  void draw() override {
    draw_box();
    fl_push_clip(x() + 2, y() + 2, w() - Fl::scrollbar_size() - 4, h() - 4);
    const int row_height = RowHeight();
    // fl_descent() refers to the current font, which RowHeight() has just set to the text font.
    int baseline = y() + 2 + kMargin + row_height - fl_descent();
    const int first = std::clamp(scrollbar_->value(), 0, static_cast<int>(rows_.size()));
    for (int r = first; r < static_cast<int>(rows_.size()) && baseline - row_height < y() + h();
         ++r, baseline += row_height) {
      const Row& row = rows_[r];
      int pen = x() + 2 + kMargin;
      for (std::size_t g = row.begin; g < row.end; ++g) {
        const Glyph& glyph = lines_[row.line].glyphs[g];
        if (!glyph.space) {
          fl_font(glyph.font, kTextSize);
          fl_color(glyph.colour);
          fl_draw(glyph.utf8.c_str(), pen, baseline);
        }
        // Spaces are not drawn but are underlined, so a link of several words has an unbroken
        // line. The colour is set again because a space skips the block above.
        if (glyph.link) {
          fl_color(glyph.colour);
          fl_xyline(pen, baseline + 1, pen + glyph.width - 1);
        }
        pen += glyph.width;
      }
    }
    fl_pop_clip();
    // This override replaces Fl_Group::draw, so the scrollbar is drawn here, once the clip that
    // excludes it is gone.
    draw_child(*scrollbar_);
  }

  Fl_Scrollbar* scrollbar_;
  std::deque<Line> lines_;
  std::vector<Row> rows_;
};

}  // namespace

class FltkChatWindow::Impl final : public Fl_Double_Window {
 public:
  Impl(FltkChatWindow& owner, const std::string& title)
      : Fl_Double_Window(560, 400), owner_(owner), title_(title) {
    label(title_.c_str());
    xclass(kFltkWindowClass);
    transcript_ = new TranscriptView(6, 6, w() - 12, h() - 46);
    input_ = new Fl_Input(6, h() - 34, w() - 88, 28);
    input_->textsize(kTextSize);
    input_->when(FL_WHEN_ENTER_KEY_ALWAYS);
    input_->callback(&Impl::OnSend, this);
    auto* send = new Fl_Return_Button(w() - 78, h() - 34, 72, 28, "Send");
    send->callback(&Impl::OnSend, this);
    resizable(transcript_);
    size_range(320, 200);
    callback(&Impl::OnClose, this);
    end();
    // Centred: clear of the program's main window, which the window manager
    // puts at its default place, usually near the top-left corner.
    position((Fl::w() - w()) / 2, (Fl::h() - h()) / 2);
  }

  TranscriptView* transcript() const { return transcript_; }

 private:
  static void OnSend(Fl_Widget*, void* data) {
    auto* self = static_cast<Impl*>(data);
    // Copied before the field is cleared, since value() points into the field's own buffer.
    const Text line = FromUtf8(self->input_->value());
    self->input_->value("");
    self->input_->take_focus();
    if (line.empty()) return;
    // Type says the line from the loop, outside FLTK: whatever the room does
    // with it (a command that waits, an end of the program) never runs here.
    FltkChatWindow& owner = self->owner_;
    GuardCallback([&owner, &line] { owner.Type(line); });
  }

  static void OnClose(Fl_Widget*, void* data) {
    auto* self = static_cast<Impl*>(data);
    // FLTK also runs a window's callback for Escape; returning here keeps the window open.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    if (self->owner_.on_close_) {
      GuardCallback(self->owner_.on_close_);
    } else {
      self->hide();
    }
  }

  FltkChatWindow& owner_;
  std::string title_;
  TranscriptView* transcript_;
  Fl_Input* input_;
};

FltkChatWindow::FltkChatWindow(SimulatedAol& aol, WindowHandle room, EventLoop& loop,
                               const Text& title)
    : aol_(aol), room_(room), loop_(loop) {
  fl_open_display();
  const Text name = FromCodePage(aol.Caption(room, 256));
  impl_ = std::make_unique<Impl>(
      *this,
      ToUtf8(!title.empty() ? title : u"Chat room: " + name + u" (" + aol.screen_name() + u")"));
  if (const Transcript* transcript = aol.RoomTranscript(room)) {
    for (const Transcript::Line& line : transcript->lines()) {
      impl_->transcript()->AddLine(line.speaker, line.text, line.colours, line.linked);
    }
  }
  impl_->show();
}

FltkChatWindow::~FltkChatWindow() = default;

Fl_Window* FltkChatWindow::NativeWindow() const { return impl_.get(); }

void FltkChatWindow::AddLine(const Text& speaker, const Text& text,
                             const std::vector<Colour>& colours) {
  impl_->transcript()->AddLine(speaker, text, colours, NewestLineLinks(aol_, room_, speaker, text));
}

void FltkChatWindow::Type(const Text& line) { TypeInRoom(aol_, room_, loop_, line); }

}  // namespace zolva
