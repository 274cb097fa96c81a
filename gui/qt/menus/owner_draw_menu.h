// The owner-drawn popup menus of the screen windows, grid columns and
// input fields: one popup_item per entry (its label, picture and font),
// each entry measured and drawn here in the screen font with a small
// picture beside it, and the entries' mnemonic letters answered by
// menu_char rather than by Qt's own "&" handling.
#pragma once
#include <QMenu>

#include <memory>
#include <string>
#include <vector>

#include "runtime/screen/model.h"

namespace kor::qt {

// One entry of an owner-drawn menu.  The label is, in this order of
// preference: the control's text, the text, the string of the id; the
// string id also chooses the normal screen font (bold without one) and
// is the entry's command in the menus the screen windows build.
struct popup_item {
  popup_item(int string_id = 0, unsigned bitmap = 0) : string_id(string_id), bitmap(bitmap) {}
  virtual ~popup_item() = default;

  std::string text;
  bool has_text = false;
  int picture_code = 0;                    // a button image number, 0 none
  const display_object *control = nullptr; // its control's text is the label
  int string_id = 0;
  unsigned bitmap = 0;                     // a bitmap of the program's own, 0 none

  void set_text(const std::string& t) {
    text = t;
    has_text = true;
  }
  std::string label() const;
  // Does the entry have anything to take a label from?
  bool has_label_source() const { return control || has_text || string_id; }
};

// The string of a menu command (empty for one without).
std::string menu_string(int id);

class COwnerDrawMenu : public QMenu {
 public:
  explicit COwnerDrawMenu(QWidget *parent = nullptr);
  ~COwnerDrawMenu() override;

  // Appends an entry: its action, whose data is the entry's string id.
  QAction *add_item(std::unique_ptr<popup_item> item, bool enabled = true);
  // The entry of an action of this menu, null for a separator or another.
  popup_item *item_of(const QAction *a) const;

  // The entry's size: its label's width plus 32, at least 20 high.
  QSize MeasureItem(const popup_item& item) const;
  // Draws the entry into the rectangle, as selected or greyed.
  void DrawItem(QPainter& p, const QRect& r, const popup_item& item, bool selected,
                bool greyed) const;
  // The font of an entry: the normal screen font with a string id, else bold.
  static QFont item_font(const popup_item& item);

 protected:
  void keyPressEvent(QKeyEvent *e) override;

 private:
  std::vector<std::unique_ptr<popup_item>> items_;
};

// menu_char's answers.
inline constexpr int kMenuCharClose = 0x10000;
inline constexpr int kMenuCharExecute = 0x20000;  // | the entry's position

// The answer to a character typed while the menu is open: Escape closes
// it; a character chooses the first enabled entry whose mnemonic it is
// (the character after the first single "&", else the label's first);
// 0 when no entry answers.  While a keyboard macro is captured, Escape and
// a chosen character are recorded.
int menu_char(char16_t character, const COwnerDrawMenu *menu);

}  // namespace kor::qt
