// Prompts (windowless, or labels) and boxes (drawn by the screen window).
#include "gui/qt/controls/prompt_box.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstring>

#include "gui/qt/controls/font_slots.h"
#include "gui/qt/screen_colours.h"
#include "gui/qt/screen_fonts.h"
#include "gui/qt/screen_paint.h"
#include "gui/qt/screen_wnd.h"

namespace kor::qt {

namespace {

constexpr size_t kTextLimit = 1023;
// One of these bits is enough for Display to choose a label over windowless text.
constexpr uint32_t kNeedsWindow = 0x1 | 0x2 | 0x4 | DF_ATTR1 | DF_STRETCH | DF_LOOSE;

// For an all-blank text the search returns npos; adding 1 wraps it to 0 and the whole string goes.
void trim_trailing(std::string& t) { t.erase(t.find_last_not_of(' ') + 1); }

void trim_leading(std::string& t) { t.erase(0, std::min(t.size(), t.find_first_not_of(' '))); }

bool one_row(const display_object *o) { return o->height <= 1; }

}  // namespace

// ---- prompts

CFieldPrompt::~CFieldPrompt() {
  // The screen window drew the text, so it must repaint the spot. The object is still attached
  // here, because the base destructor runs later.
  if (windowless_ && object()) invalidate(rect(), false);
  // The QPointer is null if the parent widget has already deleted the label, and deleting null
  // does nothing.
  delete label_.data();
}

std::string CFieldPrompt::AdjustText(const char *given) const {
  const display_object *o = object();
  std::string t(given, strnlen(given, kTextLimit));
  // Text of several rows keeps its blanks, as they may be part of its layout.
  if (!one_row(o)) return t;
  if (o->flags & DF_RIGHT) {
    trim_leading(t);
    // Closes the gap before a final colon: "  Name   :" becomes "Name:". The colon must be the
    // very last character; "Name : " takes the other branch and becomes "Name :".
    if ((o->flags & DF_WINDOWLESS) && !(o->flags & DF_ATTR1) && !t.empty() && t.back() == ':') {
      t.pop_back();
      trim_trailing(t);
      t += ':';
    } else {
      trim_trailing(t);
    }
  } else if (o->flags & DF_CENTRED) {
    trim_trailing(t);
  }
  return t;
}

bool CFieldPrompt::OverlapsPicture(const QRect& r) const {
  // Reads the window without a null test: the calls in this class come after screen() has returned
  // a window.
  for (const display_object *p = object()->window->oldest; p; p = p->newer)
    if (p->type == OBJ_PICTURE && (p->flags & DF_WINDOWLESS) && p->pictures[0] &&
        object_rect(p).intersects(r))
      return true;
  return false;
}

int CFieldPrompt::GetText(char *buffer, int size) const {
  if (size <= 0) return 0;
  if (!windowless_ && !label_) {
    buffer[0] = 0;
    return 0;
  }
  // The size includes the closing zero: "Amount" with size 5 yields "Amou" and returns 4.
  size_t n = std::min(shown_.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, shown_.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// The rectangle repaints in the screen window; at once unless it lies on
// a windowless picture (which repaints with the window).
void CFieldPrompt::invalidate(const QRect& r, bool now) {
  ScreenWnd *s = screen();
  if (!s) return;
  if (now && !OverlapsPicture(r) && s->isVisible())
    s->repaint(r);
  else
    s->update(r);
}

// The label's text, colours and font as the object has them now.
void CFieldPrompt::show_on_label() {
  const display_object *o = object();
  ctl_colours c = ctl_color(o, o->window, ctl_kind::static_text);
  QPalette pal = label_->palette();
  pal.setColor(QPalette::WindowText, qcolour(c.text));
  pal.setColor(QPalette::Window, qcolour(c.brush ? c.brush_colour : c.background));
  label_->setPalette(pal);
  // A QLabel does not fill its ground by default, so the Window colour set above would not show
  // without this.
  label_->setAutoFillBackground(true);
  label_->setFont(font_of_slot(o->font_slot));
  QString shown = shown_text(shown_);
  // The font must be set before this, as the text is measured with it. The contents rectangle
  // leaves out the frame, so the ellipsis fits inside it.
  if (one_row(o) && (o->flags & (DF_RIGHT | DF_CENTRED)))
    shown = QFontMetrics(label_->font())
                .elidedText(shown, Qt::ElideRight, label_->contentsRect().width());
  label_->setText(shown);
}

void CFieldPrompt::make_label() {
  const display_object *o = object();
  label_ = new QLabel(ParentWindow());
  label_->setObjectName(QString("prompt-%1").arg(o->id));
  // Without this QLabel would guess the format and could render text that looks like markup as
  // rich text.
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(false);
  // Clicks on the prompt go to the widget beneath it.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  Qt::Alignment align = Qt::AlignLeft;
  if (o->flags & DF_RIGHT)
    align = Qt::AlignRight;
  else if (o->flags & DF_CENTRED)
    align = Qt::AlignHCenter;
  // The first matching bit wins, in the order 0x2, 0x4, 0x1. The centring for DF_ATTR1 further
  // down therefore applies to unframed prompts alone and replaces the left alignment.
  if (o->flags & 0x2) {
    label_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label_->setLineWidth(1);
  } else if (o->flags & 0x4) {
    label_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    label_->setLineWidth(2);
  } else if (o->flags & 0x1) {
    label_->setFrameStyle(QFrame::Box | QFrame::Plain);
    label_->setLineWidth(1);
  } else if ((o->flags & DF_ATTR1) && !(o->flags & DF_RIGHT) && !(o->flags & DF_BOTH_ALIGN)) {
    align = Qt::AlignHCenter;
  }
  label_->setAlignment(align | Qt::AlignVCenter);
  label_->setGeometry(rect());
}

// Keeps the text as given (the records') and as shown.
void CFieldPrompt::take_text(const char *given) {
  text.assign(given, strnlen(given, kTextLimit));
  shown_ = AdjustText(given);
}

int CFieldPrompt::Display(const char *given, int redo) {
  display_object *o = object();
  ScreenWnd *s = screen();
  std::string t = given ? AdjustText(given) : shown_;
  // A repeated display without redo is just a change of text: -1 for row and column means no move,
  // 0 no new colours. With no text there is nothing to do.
  if (decided_ && !redo) return given ? Modify(0, 0, -1, -1, 0, 0, given) : 1;
  if (o->pixel_width == 0 || redo) Place();
  if (!s) {  // not shown anywhere yet: the text waits for the window
    if (given) take_text(given);
    return 1;
  }
  // The choice between label and windowless is made once, when a screen window exists, and a later
  // redo keeps it. An explicit background over a windowless picture needs a label even without one
  // of the flag bits.
  if (!decided_) {
    decided_ = true;
    windowless_ = !(o->flags & kNeedsWindow) &&
                  !(explicit_code(o->background) && OverlapsPicture(rect()));
  }
  if (windowless_) {
    if (given) {
      FitTextFont(t);
      take_text(given);
    }
    SelectFont();
    invalidate(rect(), true);
    return 1;
  }
  if (given) take_text(given);
  if (!label_) {
    make_label();
    if (!label_) return 0;
    // Fitted after the label exists, because SelectFont also sets the font on the widget.
    if (given) FitTextFont(t);
  }
  SelectFont();
  label_->setGeometry(rect());
  show_on_label();
  label_->show();
  label_->update();
  created = 1;
  return 1;
}

int CFieldPrompt::Modify(int, uint32_t, double row, double column, uint16_t fg, uint16_t bg,
                         const char *given) {
  display_object *o = object();
  if (!screen()) {
    if (given) take_text(given);
    return 1;
  }
  if (!windowless_ && !label_) return 0;
  // Taken before MoveTo, which overwrites the pixel rectangle; the old place has to be repainted
  // too.
  QRect before = rect();
  // A negative coordinate keeps the present one: row 5 with column -1 moves to row 5 in the same
  // column.
  bool moved = (row >= 0 || column >= 0) &&
               MoveTo(row >= 0 ? row : o->drow, column >= 0 ? column : o->dcolumn);
  if (windowless_) {
    if (given) {
      FitTextFont(AdjustText(given));
      take_text(given);
    }
    if (moved) invalidate(before, false);
    invalidate(rect(), true);
    return 1;
  }
  bool repaint = fg || bg;
  if (moved) label_->setGeometry(rect());
  if (given) {
    std::string t = AdjustText(given);
    // Compares the adjusted texts, so a change that does not show, such as trailing blanks on a
    // right-aligned prompt, costs no new fitting.
    if (t != shown_) {
      FitTextFont(t);
      take_text(given);
      repaint = true;
    }
  }
  // A call without text still refreshes the label, picking up colours or a font changed in the
  // object.
  if (repaint || moved || !given) {
    show_on_label();
    label_->update();
  }
  return 1;
}

// ---- boxes

CBoxFrame::~CBoxFrame() {
  // A width of 0 means the box was never placed, so nothing of it is on the screen.
  if (!object() || object()->pixel_width == 0) return;
  const int T = fonts().metrics.T;
  // The title reaches T/2 above the frame and must be wiped as well. With T 16 and a top of 4 this
  // gives -4, which the next line raises to 0.
  QRect r = rect().adjusted(0, -T / 2, 0, 0);
  r.setTop(std::max(0, r.top()));
  repaint_in_screen(r);
}

void CBoxFrame::take_title(const char *given) {
  // Null or empty keeps the old title. A title of blanks is stored in text but leaves title_
  // empty, and the box counts as untitled.
  if (!given || !*given) return;
  text.assign(given, strnlen(given, kTextLimit));
  title_ = text;
  trim_trailing(title_);
}

QRect CBoxFrame::title_band() const {
  const int T = fonts().metrics.T;
  QRect r = rect();
  // With y 100 and T 16 the band runs from 92 to 107, centred on the frame's top edge.
  return QRect(r.x(), r.y() - T / 2, r.width(), T);
}

void CBoxFrame::repaint_in_screen(const QRect& r) {
  // update() merely queues the area, so the strips of one Display can be painted together.
  if (ScreenWnd *s = screen()) s->update(r);
}

int CBoxFrame::Display(const char *given, int redo) {
  display_object *o = object();
  take_title(given);
  if (o->pixel_width == 0 || redo) Place();
  const int T = fonts().metrics.T;
  QRect r = rect();
  bool titled = !title_.empty();
  // A box with its own background repaints its whole area. Otherwise four strips along the edges
  // do, and the inside is not asked to redraw.
  if (explicit_code(o->background)) {
    repaint_in_screen(titled ? r.adjusted(0, -T / 2, 0, 0) : r);
  } else {
    repaint_in_screen(titled ? title_band() : QRect(r.x(), r.y(), r.width(), 4));
    // QRect::bottom() is the last row inside: with y 100 and height 50 it is 149, and the strip
    // covers 146 to 149. The right strip is reckoned the same way.
    repaint_in_screen(QRect(r.x(), r.bottom() - 3, r.width(), 4));
    repaint_in_screen(QRect(r.x(), r.y(), 4, r.height()));
    repaint_in_screen(QRect(r.right() - 3, r.y(), 4, r.height()));
  }
  return 1;
}

int CBoxFrame::Modify(const char *given, bool fg_changed, bool bg_changed) {
  if (given && *given) {
    take_title(given);
    repaint_in_screen(title_band());
  }
  if (fg_changed || bg_changed) repaint_in_screen(rect().united(title_.empty() ? rect() : title_band()));
  return 1;
}

}  // namespace kor::qt
