// The main window of every program: tool bar, status bar and the MDI area
// that holds the menu-tree frame and one subwindow per shown screen
// window.  It runs the program's start (WM_USER+1 as a queued call),
// decides what closing it means while a program runs (the first close in
// a wait escapes back, any other ends the run with 15), keeps its size and
// the bars' state in the key store, composes the title and owns the
// main-window timers.
#pragma once
#include <QMainWindow>

#include <functional>
#include <map>
#include <string>

class QCloseEvent;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTimer;
class QToolBar;

namespace kor::frontend {
struct picture_record;
}

namespace kor::qt {

// The title from the data-area name, the beta flag and the item title.
std::string compose_title(const std::string& name, bool beta, const std::string& item);
// Whether set_background's name is a web address (else a picture).
bool background_is_web_address(const std::string& name);

// MainWindowSize: the width, '/' and the height.
struct remembered_size {
  enum kind_t { NONE, SIZE, MAXIMISED } kind = NONE;
  int width = 0, height = 0;
};
remembered_size parse_main_window_size(const std::string& text);
// WindowSize of the menu-tree frame: leading digits above 0, else 0.
int parse_tree_width(const std::string& text);

inline constexpr const char *kScreenSettingsKey =
    "HKEY_CURRENT_USER\\Software\\KORVEL\\ScreenSettings";
inline constexpr const char *kToolbarKey =
    "HKEY_CURRENT_USER\\Software\\KORVEL\\Settings\\Toolbar";
// The bars start hidden on a display with less room than this.
inline constexpr int kBarsMinHeight = 480;

// The process-wide close state.
struct close_state {
  bool exiting = false;
  bool first_close = true;
  int saved_exit_code = 0;
  bool maximise = false;
  bool first_fit = true;
  int bar_saves = 0;                      // times the bar state was written
  std::function<int()> main_close_hook;   // 0 vetoes a close
};
close_state& closing();

class MainFrame : public QMainWindow {
 public:
  // mode: the engine's GUI mode (menu-tree tool bar, code panes).
  explicit MainFrame(bool mode);
  ~MainFrame() override;

  QMdiArea *area() const { return area_; }
  QMdiSubWindow *tree_frame() const { return tree_frame_; }
  QToolBar *tool_bar() const { return tool_bar_; }
  // The engine's GUI mode: the menu tree's tool bar and sizes, the
  // background (browser pane and picture) and the code panes.
  bool engine_mode() const { return mode_; }

  // WM_USER+1: sizes and hides the menu-tree frame and registers the
  // close at exit; the program's main then runs on.
  void run_main();
  void fit_to_screen(bool use_remembered);
  void set_company_name(const std::string& name, bool beta);
  void set_item_title(const std::string& title);
  void update_title();
  void set_module_code(const std::string& code);
  void set_function_code(const std::string& code);
  // A web address goes to the browser pane (false); any other name is a
  // picture, which replaces the pane; the empty name hides both.
  bool set_background(const std::string& name);
  const std::string& picture_name() const { return picture_; }
  // The background picture (of the picture cache), null when none.
  const frontend::picture_record *background_picture() const { return background_; }
  void set_status_text(const std::string& text);
  void hold_status_text();
  bool status_held() const;
  void on_sort_cancelled();
  void save_bar_state();
  bool in_close() const { return in_close_; }

  // Main-window timers: each runs main_timer_handler(id) when due.
  void set_timer(int id, int64_t ms);
  void kill_timer(int id);
  bool timer_running(int id) const { return timers_.count(id) != 0; }

 protected:
  void closeEvent(QCloseEvent *e) override;
  // Keys typed into the frame itself go to the program too.
  void keyPressEvent(QKeyEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

 private:
  void load_bar_state();

  bool mode_;
  bool in_close_ = false;  // inside the close handler (which may end the run)
  QMdiArea *area_;
  QMdiSubWindow *tree_frame_ = nullptr;
  QToolBar *tool_bar_;
  QLabel *module_pane_ = nullptr, *function_pane_ = nullptr;
  QTimer *hold_timer_;
  std::map<int, QTimer *> timers_;
  std::string picture_, item_title_, data_area_;
  const frontend::picture_record *background_ = nullptr;
  bool beta_ = false;
};

// The main window's close at process exit: closes the frame once, which
// saves the bars' state.
void close_main_at_exit();

}  // namespace kor::qt
