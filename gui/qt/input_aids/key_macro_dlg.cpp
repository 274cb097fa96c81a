// The Keyboard Macros dialog.
#include "gui/qt/input_aids/key_macro_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>
#include <QVBoxLayout>

#include "gui/qt/qt_app.h"
#include "gui/qt/main_frame.h"
#include "runtime/screen/hotkeys/key_macros.h"
#include "runtime/screen/keys.h"

namespace kor::qt {

namespace {

// The id doubles as the object name, which is how button() finds the widget later. Auto-default is
// off because a QDialog would otherwise let whichever button has the focus take Enter; this way OK
// stays the default.
QPushButton *push_button(QWidget *parent, int id, const char *label) {
  auto *b = new QPushButton(QString::fromLatin1(label), parent);
  b->setObjectName(QString::number(id));
  b->setAutoDefault(false);
  return b;
}

QLabel *caption(QWidget *parent, const char *text, QWidget *buddy) {
  auto *l = new QLabel(QString::fromLatin1(text), parent);
  l->setBuddy(buddy);
  return l;
}

}  // namespace

CKeyMacroDlg::CKeyMacroDlg(QWidget *parent) : QDialog(parent) {
  setObjectName(QString::number(MACRO_DIALOG));
  setWindowTitle(QStringLiteral("Keyboard Macros"));
  keys_ = new QListWidget(this);
  keys_->setObjectName(QString::number(MACRO_KEY_LIST));
  // Row i of the list is macro index i: show_macro(), capture() and delete_macro() hand
  // currentRow() straight to the index-based macro calls. Sorting or filtering the list would
  // therefore address the wrong key.
  for (int i = 0; i < kMacroKeyCount; ++i) {
    auto *item = new QListWidgetItem(QString::fromStdString(macro_key_name(i)), keys_);
    item->setData(Qt::UserRole, macro_item_data(i));
  }
  // The minimum width is measured from a long key name in the list's own font, with 40 pixels
  // added.
  keys_->setMinimumWidth(keys_->fontMetrics().horizontalAdvance(QStringLiteral("CTRL/SHIFT-F12")) + 40);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QString::number(MACRO_TEXT));
  text_->setReadOnly(true);
  // A long macro wraps between its names; nothing is cut.
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setMinimumWidth(text_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);

  auto *columns = new QHBoxLayout;
  auto *left = new QVBoxLayout;
  left->addWidget(caption(this, "Function Key:", keys_));
  left->addWidget(keys_);
  auto *right = new QVBoxLayout;
  right->addWidget(caption(this, "Keyboard Macro:", text_));
  right->addWidget(text_);
  columns->addLayout(left);
  columns->addLayout(right, 1);
  auto *all = new QVBoxLayout(this);
  all->addLayout(columns);
  QPushButton *capture_button =
      push_button(this, MACRO_CAPTURE, "&Capture keyboard macro for highlighted function key");
  QPushButton *delete_button =
      push_button(this, MACRO_DELETE, "&Delete keyboard macro for highlighted function key");
  QPushButton *ok = push_button(this, MACRO_OK, "&OK");
  ok->setDefault(true);
  all->addWidget(capture_button);
  all->addWidget(delete_button);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(ok);
  all->addLayout(bottom);

  // A capture running ends here: stored, or with nothing captured the
  // key's macro deleted.
  int selected = macro_capturing() ? end_macro_capture_at_open() : 0;
  // The row is selected before the signal is connected, so the explicit show_macro() below is what
  // fills the text for the first time.
  keys_->setCurrentRow(selected);
  show_macro();
  connect(keys_, &QListWidget::currentRowChanged, this, [this] { show_macro(); });
  connect(capture_button, &QPushButton::clicked, this, [this] { capture(); });
  connect(delete_button, &QPushButton::clicked, this, [this] { delete_macro(); });
  // OK ends the dialog through reject(), as Escape does, so the capture's target is cleared there
  // too. Only capture() ends it with accept().
  connect(ok, &QPushButton::clicked, this, [this] { reject(); });
}

// Searches the dialog's children by the name push_button() gave them; an id that no button carries
// yields null.
QPushButton *CKeyMacroDlg::button(int id) const {
  return findChild<QPushButton *>(QString::number(id));
}

// Looks the macro up anew each time, so the text follows the store; a key without a macro shows
// empty text.
void CKeyMacroDlg::show_macro() {
  macro_key k = macro_key_at(keys_->currentRow());
  const key_macro *m = find_macro(k.key, k.modifiers);
  text_->setPlainText(m ? QString::fromLatin1(macro_display_text(m->codes).c_str()) : QString());
}

// This must end in accept(): the reject() override sets the capture's target to 0, which would
// interfere with the capture just started.
void CKeyMacroDlg::capture() {
  start_macro_capture(keys_->currentRow());
  accept();
}

// A key without a macro is left alone. The text is cleared by hand because the selected row does
// not change and so no signal refreshes it.
void CKeyMacroDlg::delete_macro() {
  macro_key k = macro_key_at(keys_->currentRow());
  if (!find_macro(k.key, k.modifiers)) return;
  text_->clear();
  // The qualification is needed: inside the class the plain name finds the member function, which
  // takes no arguments.
  kor::delete_macro(k.key, k.modifiers);
}

void CKeyMacroDlg::reject() {
  macro_capture().target = 0;
  QDialog::reject();
}

// exec() returns only when the dialog has ended, and the dialog is destroyed on return. Each run
// thus goes through the constructor, which is where a running capture is ended.
void run_key_macros() {
  CKeyMacroDlg dialog(main_frame());
  dialog.exec();
}

}  // namespace kor::qt
