// The menu-tree frames: title, buttons, first activation, close, size,
// moves and activations.
#include "gui/qt/tree_frame.h"

#include <QCloseEvent>
#include <QMdiArea>

#include "gui/qt/commands/main_menus.h"
#include "gui/qt/html_view.h"
#include "gui/qt/main_frame.h"
#include "gui/qt/qt_app.h"
#include "gui/qt/screen_wnd.h"
#include "gui/records/record_bridge.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/platform/key_store.h"
#include "runtime/base/services/gui.h"
#include "runtime/screen/io.h"

namespace kor::qt {

// Runs the life of the menu-tree frames around one shared state, trees(). The constructor
// registers the first frame there and the destructor takes it out again. The close, resize and
// move handlers ask it whether they act for the first frame, and closes and activations compare a
// frame's tree view with current_tree.
tree_frames& trees() {
  static tree_frames *s = new tree_frames;  // lives past the close at exit
  return *s;
}

QMenuBar *KorvelDoc::GetDefaultMenu() const { return shown_menu_bar(); }

CTreeFrame::CTreeFrame(QMdiArea *area) {
  // Must come before activate_frame below, which asks is_first() to decide on the initial hide.
  if (!trees().first) trees().first = this;
  doc_.title = gui().app_title();
  setObjectName(QStringLiteral("CTreeFrame"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromLatin1(gui().app_title()));
  setWindowIcon(application_icon());
  setWidget(new QWidget);  // the tree view comes with the menu tree
  area->addSubWindow(this);
  // Needs the frame to be in the area already: without an mdiArea() it would be shown but not made
  // active.
  activate_frame(true);
}

CTreeFrame::~CTreeFrame() {
  if (trees().first == this) trees().first = nullptr;
  // Later closes and activations compare against current_tree, so it must not keep pointing at a
  // widget that goes with this frame.
  if (trees().current_tree == widget()) trees().current_tree = nullptr;
}

void CTreeFrame::activate_frame(bool show) {
  tree_frames& t = trees();
  if (t.first_activation && is_first()) show = false;
  // Spent by the first call from any frame, so at most one activation is turned into a hide.
  t.first_activation = false;
  if (show) {
    this->show();
    if (mdiArea()) mdiArea()->setActiveSubWindow(this);
  } else {
    hide();
  }
}

void CTreeFrame::closeEvent(QCloseEvent *e) {
  e->ignore();  // the frame stays; the run or the tree decides
  tree_frames& t = trees();
  if (tree_view() && t.current_tree && t.current_tree != tree_view()) {
    beep();  // only the current tree's frame can be closed
    return;
  }
  if (is_first()) {
    request_close(frontend::kClosedExitCode);
  }
  // The first frame gets here too, after its close request.
  if (tree_view()) {
    ++t.menu_jumps;
    if (t.start_menu_jump) t.start_menu_jump(this);
  }
}

static void replace_browser() {
  MainFrame *f = main_frame();
  if (!f || !f->engine_mode()) return;
  if (KorvelHtmlView *b = browser_view()) b->reposition();
  f->area()->viewport()->update();
}

void CTreeFrame::resizeEvent(QResizeEvent *e) {
  QMdiSubWindow::resizeEvent(e);
  if (is_first()) replace_browser();
  else if (!tree_view()) return;
  // Only a restored size with a visible tree is stored, as in "800/600".
  if (isMinimized() || isMaximized() || !tree_view() || !tree_view()->isVisible()) return;
  set_key_values(kScreenSettingsKey,
                 {{"WindowSize", std::to_string(width()) + "/" + std::to_string(height())}});
  // The first frame's own resize event stops at this test, so the two frames do not resize each
  // other in turn.
  if (!is_first() && trees().first) trees().first->resize(size());
}

void CTreeFrame::moveEvent(QMoveEvent *e) {
  QMdiSubWindow::moveEvent(e);
  if (is_first()) replace_browser();
}

CTreeFrame *open_tree_frame(QMdiArea *area) {
  auto *f = new CTreeFrame(area);
  // With no earlier frame, f has just become the first and keeps its own size.
  if (CTreeFrame *first = trees().first; first && first != f) f->resize(first->size());
  return f;
}

void watch_tree_activations(QMdiArea *area) {
  QObject::connect(area, &QMdiArea::subWindowActivated, area, [area](QMdiSubWindow *sw) {
    auto *frame = dynamic_cast<CTreeFrame *>(sw);
    if (!frame) return;
    show_document_menu();
    QWidget *current = trees().current_tree;
    if (!current || current == frame->tree_view()) return;
    // Queued, so the focus moves after the area has finished this activation and not from inside
    // its signal.
    QMetaObject::invokeMethod(area, [] { focus_current_screen(); }, Qt::QueuedConnection);
  });
}

}  // namespace kor::qt
