// The screen window: the widget of one shown window of the screen model,
// sized from the character cell of the screen fonts, placed in the MDI
// area in a frame of its own (KorvelMDIWin) or, without a frame, straight
// on the area, keeping the size the user gave it in WindowSize.  It paints
// the window's objects in the screen colours and fonts, with the text
// caret where the program writes.  The process-wide state (current
// and last focused window, shown and full-screen counts, the caret owner)
// lives here as well.
#pragma once
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "gui/qt/screen_geometry.h"
#include "runtime/screen/model.h"

namespace kor::frontend {
class RecordBridge;
}

namespace kor::qt {

class KorvelMDIWin;
class ScreenWnd;

// The state every screen window shares.
struct screen_windows {
  model_window *input_window = nullptr;  // of the input that runs or ran last
  int shown = 0;                         // created and not hidden
  int full_screen = 0;                   // created full-screen windows
  int main_state = 0;  // 1 maximised by the stored size, -1 asked while hidden
  bool applications_hidden = false;
  QPointer<ScreenWnd> last_focused;
  int kordefdatagrid = -1;               // -1 until the first window is made
  ScreenWnd *caret_owner = nullptr;
  bool hot_key_menu_request = false;
  std::function<void()> clear_hot_button;  // resets a hot push button
  frame_metrics frame;                   // measured at each creation
};
screen_windows& screens();

class ScreenWnd : public QWidget {
 public:
  ScreenWnd(frontend::RecordBridge& records, model_window *w);
  ~ScreenWnd() override;

  model_window *window() const { return window_; }
  KorvelMDIWin *frame() const { return frame_; }
  // The frame, or the window itself without one.
  QWidget *outer() const;
  bool created() const { return created_; }
  bool hidden() const { return hidden_; }
  const std::string& title() const { return title_; }
  const window_geometry& geometry_now() const { return geometry_; }

  // Creates the window and its frame; when they exist, retitles or
  // (relayout) recomputes the geometry.  1, or 0 when it cannot be made.
  int create(const char *title, int relayout);
  // A change of window flags (option bit 2: they were cleared).
  void change_flags(int options, uint32_t flags);
  void make_current(int repaint);
  void show_screen(int force);
  void hide_screen(int minimise);
  // The window is going: counts, caret, current window, frame.
  void destroying();
  // The frame's size changed (type 0 restored, 1 minimised).
  void frame_resized(int type, int width, int height);
  // A close of the window or its frame.
  void on_close();
  void home_data_grids();

  // The text caret.
  void show_caret();
  void hide_caret();
  void set_caret_pos(int row, int column);
  int caret_row() const { return caret_row_; }
  int caret_column() const { return caret_column_; }
  bool caret_wanted() const { return caret_wanted_; }
  // The last cell given back for repainting by a caret move.
  QRect last_invalidated() const { return last_invalidated_; }
  // The focus handling of the window and its frame.
  void on_set_focus();

  // The data-grid view in force (empty: the standard one).
  std::string view_name;
  bool holds_grid = false;

  // Repaints when the cells, an object's flags or colours changed.
  void refresh();
  // Repaints one text row at once (not queued).
  void repaint_row(int row);
  QPoint cell_centre(int row, int column) const;

  // The popup menus (gui/qt/menus/screen_menus.cpp).
  // The context menu at the cursor: Copy when a target is given (an input
  // field, a grid column's cell of row, a prompt), the window's push
  // buttons during a button wait, then OK/Finish and Cancel during a field
  // entry, else Close.  The controls' own right clicks call it too.
  void TrackContextMenu(display_object *edit, display_object *column, int row,
                        display_object *prompt);
  // The push buttons of this (hidden) window as a popup menu, sorted by
  // column then row, under a title, ending with Back; a menu dismissed
  // without a choice gives the window Escape.  Called by the button wait
  // when no menu tree stands for the window.
  void ShowButtonMenu();
  // The commands of the popup menus and whether each is enabled now.
  void menu_command(int id);
  bool command_enabled(int id) const;

 protected:
  void paintEvent(QPaintEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void wheelEvent(QWheelEvent *e) override;
  bool event(QEvent *e) override;  // tooltips
  void focusInEvent(QFocusEvent *e) override;
  void timerEvent(QTimerEvent *e) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab is the program's

 private:
  void compute_geometry(int relayout);
  bool resizable() const;
  void store_size(int width, int height);
  int field_caret_column() const;
  // The mouse (gui/qt/screen_mouse.cpp).
  void click_record(const QPoint& at) const;
  display_object *record_object_at(const QPoint& at) const;
  void left_down(const QPoint& at);
  void right_down(const QPoint& at);
  void middle_down(const QMouseEvent& e);
  void send_key(int qt_key, const char *text);
  void place_caret();
  std::vector<std::string> looks() const;

  frontend::RecordBridge& records_;
  model_window *window_;
  KorvelMDIWin *frame_ = nullptr;
  std::string title_;
  bool created_ = false, hidden_ = true, saved_hidden_ = true;
  int caret_row_ = -1, caret_column_ = -1;
  bool caret_wanted_ = false, caret_on_ = false;
  int blink_timer_ = 0;
  QRect last_invalidated_;
  QPointer<ScreenWnd> previous_focus_;
  window_geometry geometry_;
  bool sizing_ = false;  // the window sizes its frame itself
  std::vector<std::string> painted_;
  int painted_field_caret_ = -2;

  friend class KorvelMDIWin;
  friend void hide_application_windows();
  friend void restore_application_windows();
};

// The first 25 push buttons of the last popup menu, by entry (61217 + n).
inline constexpr int kPopupButtons = 25;
inline constexpr int kFirstButtonCommand = 61217;
display_object **popup_buttons();
// A wait that ends on a button or field remembers the button chosen (its
// caption, where its window stood, whether it was shown) for the next
// button menu.
void remember_clicked_button(const display_object *o);

// The screen window of a model window, or null.
ScreenWnd *screen_of(const model_window *w);
// Gives the focus to the current screen window: true when one took it.
bool focus_current_screen();
// The switch between the application's windows and the browser.
void hide_application_windows();
void restore_application_windows();
// Every model window from the root down.
std::vector<model_window *> window_tree();

}  // namespace kor::qt
