// The menu-tree frames: the first one made at start-up and one more for
// each screen that stands in a menu tree.  A frame bears the application
// title and no minimise or maximise button, and is hidden at the very
// first activation.  Closing it: only the current tree's frame may be
// closed (another beeps); the first ends the run, a further one starts a
// jump of its tree to the root.  A restored resize writes WindowSize and
// gives the first frame the same size; moves and resizes of the first
// re-place the browser pane.  The tree view inside is an empty widget
// until the menu tree is built; it names the frame's tree.
#pragma once
#include <QMdiSubWindow>

#include <functional>
#include <string>

class QMdiArea;
class QMenuBar;

namespace kor::qt {

class CTreeFrame;

// The document of a tree frame: its title and its menu.
struct KorvelDoc {
  std::string title;
  // The menu gui_enable_menu_bar put on the main frame last, else the
  // application menu (null before the main frame has its menus).
  QMenuBar *GetDefaultMenu() const;
};

struct tree_frames {
  CTreeFrame *first = nullptr;
  bool first_activation = true;
  // The tree view of the current menu tree (null while there is none).
  QWidget *current_tree = nullptr;
  // A further frame's close: its tree jumps to its root.
  std::function<void(CTreeFrame *)> start_menu_jump;
  int menu_jumps = 0;
};
tree_frames& trees();

class CTreeFrame : public QMdiSubWindow {
 public:
  // A frame in the area with an empty tree view.
  explicit CTreeFrame(QMdiArea *area);
  ~CTreeFrame() override;

  QWidget *tree_view() const { return widget(); }
  bool is_first() const { return trees().first == this; }
  KorvelDoc& document() { return doc_; }
  // The framework's activation: the first frame's very first is a hide.
  void activate_frame(bool show);

 protected:
  void closeEvent(QCloseEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void moveEvent(QMoveEvent *e) override;

 private:
  KorvelDoc doc_;
};

// A further tree frame, sized like the first.
CTreeFrame *open_tree_frame(QMdiArea *area);
// Watches the area: the activation of a frame whose tree is not the
// current one gives the focus back to the current screen.
void watch_tree_activations(QMdiArea *area);

}  // namespace kor::qt
