// Owner-drawn popup menus: entries measured and drawn by their records
// through a style of their own, and mnemonics by menu_char.
#include "gui/qt/menus/owner_draw_menu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

#include "gui/qt/picture_cache.h"
#include "gui/qt/screen_fonts.h"
#include "gui/qt/screen_paint.h"
#include "runtime/screen/keys.h"

namespace kor::qt {

namespace {

// Each menu entry exists twice: as a QAction that Qt lays out and navigates, and as a popup_item
// owned by the menu, tied together by an index kept in the action's property. The shared style
// sizes an entry from the action's text and font, and draws it by finding the popup_item behind
// the rectangle and passing it to DrawItem. Typed characters go to menu_char, whose answer is a
// position in actions(), and keyPressEvent then lets Qt carry out the choice.
constexpr int kPictureRoom = 18;
// The picture starts 1 pixel in and is at most 18 wide, so it ends by 19 and leaves 2 pixels
// before the text.
constexpr int kTextLeft = 21;

// An entry's size: the width of its label as shown (an "&" marks the next
// character) plus 32, the font's height but at least 20.
QSize entry_size(const QFont& font, const QString& label) {
  QString shown;
  for (qsizetype i = 0; i < label.size(); ++i) {
    // "&Copy" is measured as "Copy" and "A&&B" as "A&B"; an "&" at the very end has no next
    // character and is kept.
    if (label[i] == '&' && i + 1 < label.size()) ++i;
    shown += label[i];
  }
  QFontMetrics fm(font);
  return QSize(fm.horizontalAdvance(shown) + 32, std::max(fm.height(), 20));
}

// Entries are measured from their label and font (the action's text and
// font, which add_item sets) and drawn by their menu.
class owner_draw_style : public QProxyStyle {
 public:
  QSize sizeFromContents(ContentsType type, const QStyleOption *opt, const QSize& size,
                         const QWidget *w) const override {
    auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(opt);
    if (type != CT_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator ||
        !dynamic_cast<const COwnerDrawMenu *>(w))
      return QProxyStyle::sizeFromContents(type, opt, size, w);
    return entry_size(item->font, item->text);
  }
  void drawControl(ControlElement element, const QStyleOption *opt, QPainter *p,
                   const QWidget *w) const override {
    auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(opt);
    auto *menu = dynamic_cast<const COwnerDrawMenu *>(w);
    const popup_item *entry = nullptr;
    // The style option does not name its action, so the entry is looked up from the centre of its
    // rectangle. Separators, empty areas and other widgets leave entry null and get the ordinary
    // drawing.
    if (element == CE_MenuItem && item && menu &&
        item->menuItemType != QStyleOptionMenuItem::Separator)
      entry = menu->item_of(menu->actionAt(item->rect.center()));
    if (!entry) {
      QProxyStyle::drawControl(element, opt, p, w);
      return;
    }
    menu->DrawItem(*p, item->rect, *entry, item->state & State_Selected,
                   !(item->state & State_Enabled));
  }
};

QStyle *menu_style() {
  // setStyle takes no ownership, so one style serves all these menus and belongs to the
  // application. The QPointer turns null when the application deletes it, and the next call makes
  // a new one.
  static QPointer<QStyle> style;
  if (!style) {
    style = new owner_draw_style;
    style->setParent(qApp);
  }
  return style;
}

// The entry's mnemonic: the character after the first single "&", else
// the label's first character; lower case.  0 for an empty label.
char16_t mnemonic_of(const QString& label) {
  for (qsizetype i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != '&') continue;
    // A doubled "&" is a literal one and is skipped as a pair: "A&&B&C" gives "c", while "A&&B"
    // has no single "&" and gives "a".
    if (label[i + 1] == '&') {
      ++i;
      continue;
    }
    return label[i + 1].toLower().unicode();
  }
  return label.isEmpty() ? 0 : label[0].toLower().unicode();
}

}  // namespace

std::string menu_string(int id) {
  switch (id) {
    case 32783: return "Cancel";
    case 32784: return "OK/Finish";
    case 32785: return "Copy";
    case 32786: return "Cut";
    case 32787: return "Paste";
    case 32788: return "Back";
    case 57670: return "Help";
    case 61216: return "Close";
    default: return id >= 61217 && id <= 61241 ? " " : "";
  }
}

std::string popup_item::label() const {
  // A control pointer alone is not enough: while its own control member is null, the label falls
  // through to the text and then to the string id.
  if (control && control->control) return control_text(control);
  if (has_text) return text;
  return menu_string(string_id);
}

COwnerDrawMenu::COwnerDrawMenu(QWidget *parent) : QMenu(parent) { setStyle(menu_style()); }

COwnerDrawMenu::~COwnerDrawMenu() = default;

QFont COwnerDrawMenu::item_font(const popup_item& item) {
  return item.string_id ? fonts().normal : fonts().bold;
}

QAction *COwnerDrawMenu::add_item(std::unique_ptr<popup_item> item, bool enabled) {
  // The action's text is taken once here and fixes the entry's width; DrawItem asks label() again
  // at each painting.
  QAction *a = addAction(shown_text(item->label()));
  a->setFont(item_font(*item));
  a->setData(item->string_id);
  // The size before the push is the new entry's index. Separators take no slot in items_, so an
  // entry, a separator and an entry have positions 0, 1, 2 but indices 0 and 1; use item_of rather
  // than the position to reach an entry.
  a->setProperty("kor_item", static_cast<qulonglong>(items_.size()));
  a->setEnabled(enabled);
  items_.push_back(std::move(item));
  return a;
}

popup_item *COwnerDrawMenu::item_of(const QAction *a) const {
  // Another menu's action may carry the same property with an index into its own list, so
  // membership is checked before the index is used.
  if (!a || a->isSeparator() || !actions().contains(const_cast<QAction *>(a))) return nullptr;
  QVariant v = a->property("kor_item");
  if (!v.isValid()) return nullptr;
  size_t n = v.toULongLong();
  return n < items_.size() ? items_[n].get() : nullptr;
}

QSize COwnerDrawMenu::MeasureItem(const popup_item& item) const {
  return entry_size(item_font(item), shown_text(item.label()));
}

void COwnerDrawMenu::DrawItem(QPainter& p, const QRect& r, const popup_item& item, bool selected,
                              bool greyed) const {
  const QPalette& pal = palette();
  QColor ground = pal.color(QPalette::Window), ink = pal.color(QPalette::WindowText);
  QColor grey = pal.color(QPalette::Disabled, QPalette::Text);
  // Selection replaces the two-pass greyed drawing: a greyed entry under the highlight is drawn
  // once, in the grey ink.
  if (selected) {
    ground = pal.color(QPalette::Highlight);
    ink = greyed ? grey : pal.color(QPalette::HighlightedText);
    greyed = false;
  }
  p.save();
  p.fillRect(r, ground);
  if (item.bitmap) {
    QPixmap pm = load_bitmap_resource(item.bitmap);
    // A larger picture is cut to its top left 18 x 18 pixels, not scaled; a missing one leaves the
    // room blank.
    if (!pm.isNull())
      p.drawPixmap(QPoint(r.left() + 1, r.top() + 2), pm,
                   QRect(0, 0, std::min(pm.width(), kPictureRoom),
                         std::min(pm.height(), kPictureRoom)));
  }
  QRect text(QPoint(r.left() + kTextLeft, r.top() + 2), r.bottomRight());
  p.setFont(item_font(item));
  if (!item.string_id) greyed = false;  // a title in bold reads as enabled
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
  QString label = shown_text(item.label());
  // Engraved look: a white copy first, then the grey one a pixel up and to the left. In the other
  // order the white would cover the grey.
  if (greyed) {
    p.setPen(Qt::white);
    p.drawText(text, flags, label);
    QRect up(QPoint(std::max(0, text.left() - 1), std::max(0, text.top() - 1)),
             QPoint(text.right() - 1, text.bottom() - 1));
    p.setPen(grey);
    p.setBackgroundMode(Qt::TransparentMode);
    p.drawText(up, flags, label);
  } else {
    p.setPen(ink);
    p.drawText(text, flags, label);
  }
  p.restore();
}

void COwnerDrawMenu::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    // Called only so that a macro capture records the Escape; the answer is ignored because Qt
    // closes the menu itself.
    menu_char(27, this);
    QMenu::keyPressEvent(e);
    return;
  }
  QString typed = e->text();
  // Arrows, Return and Ctrl or Alt combinations stay with Qt. A space is printable, so it is
  // looked up as a mnemonic too.
  if (typed.size() != 1 || !typed[0].isPrint() ||
      (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    QMenu::keyPressEvent(e);
    return;
  }
  e->accept();
  int answer = menu_char(typed[0].unicode(), this);
  if (!(answer & kMenuCharExecute)) {
    QApplication::beep();
    return;
  }
  // The low 16 bits are the position: 0x20003 activates actions()[3]. The Return that follows
  // makes Qt trigger that action and close the menu as for a user's own choice.
  setActiveAction(actions().value(answer & 0xffff));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QMenu::keyPressEvent(&enter);
}

int menu_char(char16_t character, const COwnerDrawMenu *menu) {
  // Escape is answered before the null test, so it needs no menu.
  if (character == 27) {
    if (macro_capturing()) record_macro_key(27);
    return kMenuCharClose;
  }
  if (!menu) return 0;
  char16_t wanted = QChar(character).toLower().unicode();
  const QList<QAction *> entries = menu->actions();
  for (qsizetype at = 0; at < entries.size(); ++at) {
    const QAction *a = entries[at];
    const popup_item *item = menu->item_of(a);
    // Skipping disabled entries lets a later enabled one with the same letter answer.
    if (!item || !a->isEnabled() || !item->has_label_source()) continue;
    if (mnemonic_of(shown_text(item->label())) != wanted) continue;
    // The character is recorded as typed, not in the lower case used for matching.
    if (macro_capturing()) record_macro_key(character);
    return kMenuCharExecute | static_cast<int>(at);
  }
  return 0;
}

}  // namespace kor::qt
