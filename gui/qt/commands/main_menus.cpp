// Menus, tool bar and accelerators from the command tables.
#include "gui/qt/commands/main_menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <vector>

#include "gui/qt/commands/command_table.h"
#include "gui/qt/commands/commands.h"
#include "gui/qt/main_frame.h"
#include "gui/qt/screen_wnd.h"
#include "runtime/screen/model.h"

namespace kor::qt {

namespace {

// Turns the command tables into the main window's menus, tool bar buttons and shortcuts.
// build_commands has to run first: it stores the frame and builds both sets of top-level items,
// and put_menu then shows one set according to document_menu and menu_bar_on. The later switches
// change one of those flags and call put_menu again, so the items are reused rather than rebuilt.
// The View submenu and the command states are refreshed whenever a top-level popup is about to
// show.
struct menus_state {
  MainFrame *frame = nullptr;
  std::vector<QAction *> menu128, menu129;  // the menu bar's items of each menu
  bool document_menu = false;               // 129 is the one put on the bar
  QAction *view = nullptr;                  // the View item of menu 129
};

menus_state& ms() {
  static menus_state *s = new menus_state;  // lives past the close at exit
  return *s;
}

// The caller's own text wins, then the command table's menu text, then an empty string;
// fill_tool_bar depends on the empty case to fall back to the tip.
QAction *command_action(QObject *parent, int id, const char *own_text) {
  const command_text *c = find_command(id);
  const char *text = own_text ? own_text : c && c->menu ? c->menu : "";
  auto *a = new QAction(QString::fromLatin1(text), parent);
  a->setProperty(kCommandProperty, id);
  a->setStatusTip(QString::fromLatin1(command_prompt(id).c_str()));
  if (std::string tip = command_tip(id); !tip.empty()) a->setToolTip(QString::fromLatin1(tip.c_str()));
  if (id == CMD_TOOLBAR || id == CMD_STATUS_BAR) a->setCheckable(true);
  QObject::connect(a, &QAction::triggered, a, [id] { run_command(id); });
  return a;
}

// The current screen window's View menu, made again as the menus open.
void build_view_menu() {
  menus_state& s = ms();
  command_state& c = commands();
  if (!s.view) return;
  ScreenWnd *screen = screen_of(model().current);
  // Without a registered builder or a created current screen, View becomes a plain item with no
  // submenu.
  if (!c.views.build_menu || !screen || !screen->created()) {
    s.view->setMenu(nullptr);
    return;
  }
  QMenu *menu = s.view->menu();
  if (!menu) {
    menu = new QMenu(s.frame);
    s.view->setMenu(menu);
  }
  menu->clear();
  c.views.build_menu(menu, screen);
}

void menus_opening() {
  build_view_menu();
  update_commands();
}

// A menu table into top-level items: popups nest until their END.
std::vector<QAction *> build_menu(MainFrame *f, std::span<const menu_entry> entries) {
  std::vector<QAction *> top;
  // The stack of popups still open; its back is where the next entry goes. POPUP, ITEM, POPUP,
  // ITEM, END, END yields one top-level item with a nested submenu. END pops without a check, so
  // the table must balance.
  std::vector<QMenu *> open;
  for (const menu_entry& e : entries) {
    QMenu *in = open.empty() ? nullptr : open.back();
    switch (e.kind) {
      case menu_entry::POPUP: {
        QMenu *m = in ? in->addMenu(QString::fromLatin1(e.text)) : new QMenu(QString::fromLatin1(e.text), f);
        if (!in) {
          top.push_back(m->menuAction());
          QObject::connect(m, &QMenu::aboutToShow, m, menus_opening);
        }
        open.push_back(m);
        break;
      }
      case menu_entry::END: open.pop_back(); break;
      case menu_entry::SEPARATOR: if (in) in->addSeparator(); break;
      case menu_entry::GREYED:
        if (in) in->addAction(QString::fromLatin1(e.text))->setEnabled(false);
        break;
      case menu_entry::ITEM: {
        QAction *a = command_action(f, e.id, e.text);
        if (in) in->addAction(a);
        else top.push_back(a);
        // Menu 128 is built before menu 129, so a View item in the later table replaces one from
        // the earlier.
        if (e.id == CMD_VIEW) ms().view = a;
        break;
      }
    }
  }
  return top;
}

void put_menu() {
  menus_state& s = ms();
  if (!s.frame) return;
  QMenuBar *bar = s.frame->menuBar();
  // Clearing detaches the items without deleting them, because they belong to the frame or to
  // their popups; they can be added again below.
  bar->clear();
  if (!commands().menu_bar_on) return;  // the empty menu
  bar->addActions(QList<QAction *>(s.document_menu ? s.menu129.begin() : s.menu128.begin(),
                                   s.document_menu ? s.menu129.end() : s.menu128.end()));
}

}  // namespace

void fill_tool_bar(QToolBar *bar, bool engine) {
  bar->setIconSize(QSize(16, 16));
  for (int id : tool_bar(engine)) {
    // Id 0 in the table stands for a separator.
    if (id == 0) {
      bar->addSeparator();
      continue;
    }
    QAction *a = command_action(bar, id, nullptr);
    a->setIcon(command_icon(id));
    if (a->text().isEmpty()) a->setText(QString::fromLatin1(command_tip(id).c_str()));
    bar->addAction(a);
  }
}

void build_commands(MainFrame *f, bool engine) {
  menus_state& s = ms();
  // put_menu returns at once while the frame is null, so this comes before it.
  s.frame = f;
  s.menu128 = build_menu(f, main_frame_menu());
  s.menu129 = build_menu(f, application_menu());
  put_menu();
  fill_tool_bar(f->tool_bar(), engine);
  // The accelerators work wherever the focus is in the main window; the
  // document frames' own table binds the same keys again, so it adds none.
  for (const accelerator& k : main_accelerators()) {
    QAction *a = command_action(f, k.id, nullptr);
    a->setObjectName(QStringLiteral("accelerator"));
    a->setShortcut(QKeySequence(QString::fromLatin1(k.key)));
    a->setShortcutContext(Qt::WindowShortcut);
    // Qt honours an action's shortcut only once the action is added to a widget, even though it
    // appears in no menu.
    f->addAction(a);
  }
  QObject::connect(f->menuBar(), &QMenuBar::hovered, f, [] { update_commands(); });
}

// One way: nothing here sets document_menu back to false, so repeated activations return early.
void show_document_menu() {
  if (ms().document_menu) return;
  ms().document_menu = true;
  put_menu();
}

void enable_menu_bar(bool on) {
  command_state& c = commands();
  if (c.menu_bar_on == on) return;
  c.menu_bar_on = on;
  put_menu();
  update_commands();
}

QMenuBar *shown_menu_bar() { return ms().frame ? ms().frame->menuBar() : nullptr; }

}  // namespace kor::qt
