// The browser pane: a page in the main window's work area beside the menu
// tree, in place of a background picture, shown only while no screen
// window is.  Qt's text browser shows local files and file addresses; it
// fetches nothing from the network and runs no scripts, so a web address
// shows a short page that names it, with a link that opens it in the
// desktop's browser.  Shortly after each navigation the pane gives the
// keyboard focus back to the current screen.  At most one pane exists.
#pragma once
#include <QTextBrowser>

#include <string>

class QMdiSubWindow;

namespace kor::qt {

class KorvelHtmlView : public QTextBrowser {
 public:
  KorvelHtmlView();
  ~KorvelHtmlView() override;

  // Makes the window once, hidden, while the main frame exists.
  void create_pane();
  // Shows the pane when a page, the background flag, a shown menu tree and
  // no shown screen allow; show false only marks the show as pending.
  void show_pane(bool show, bool refresh);
  void hide_pane();
  // Places the pane beside the menu tree over the rest of the work area.
  void reposition();
  // Reloads a local page (a web page never expires here).
  void refresh_if_expired();
  void navigate(const std::string& address);
  void go_back();
  void go_forward();
  void refresh();
  void stop() {}
  // The focus goes back to the current screen at each of countdown ticks.
  void start_focus_timer(int countdown);

  bool created() const { return created_; }
  bool pane_hidden() const { return hidden_; }
  bool show_pending() const { return show_pending_; }
  bool first_show() const { return first_show_; }
  int focus_countdown() const { return countdown_; }
  bool focus_timer_running() const { return timer_ != 0; }
  const std::string& location() const { return location_; }
  int navigations() const { return navigations_; }
  QMdiSubWindow *dummy_frame() const { return dummy_; }

  // The page shown for a web address.
  static QString web_page(const std::string& address);

 protected:
  void timerEvent(QTimerEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;

 private:
  void stop_focus_timer();
  int left_edge() const;

  bool created_ = false, hidden_ = true, show_pending_ = false, first_show_ = false;
  int countdown_ = 0;
  int timer_ = 0;
  QMdiSubWindow *dummy_ = nullptr;
  std::string location_;
  int navigations_ = 0;
};

inline constexpr int kBrowserFocusMs = 500;

// The pane (null when none) and the address it was given.
KorvelHtmlView *browser_view();
const std::string& browser_url();
// The address of a web background; an empty one hides the pane.
void set_browser_url(const std::string& address);
// Deletes the pane and forgets the address (a picture replaces it, the
// main window closes).
void destroy_browser_view();
// The shown-window count changed to shown: with none left the pane shows
// (when it has a page), with the first the pane hides; otherwise the work
// area is repainted.
void shown_windows_changed(int shown);
// The switch to the browser: the hidden pane is shown and takes the
// focus; and back: the shown pane hides below everything.
void browser_to_front();
void browser_to_back();
// Is an address one the desktop's browser opens (a scheme, not file:)?
bool is_remote_address(const std::string& address);

}  // namespace kor::qt
