// Prompts and boxes.  A plain prompt has no widget: its screen window
// draws the text it keeps.  Prompts with a frame, an opaque ground or
// that must lie above a picture are labels.  A box never has a widget:
// it keeps its title and tells its screen window which strips to repaint.
#pragma once
#include <QLabel>
#include <QPointer>

#include "gui/qt/controls/screen_control.h"

namespace kor::qt {

class CFieldPrompt : public ScreenControl {
 public:
  ~CFieldPrompt() override;
  int Display(const char *text, int redo);
  int Modify(int operation, uint32_t bits, double row, double column, uint16_t fg, uint16_t bg,
             const char *text);
  // The text (stored when windowless, else the label's); its length.
  virtual int GetText(char *buffer, int size) const;
  // Does the rectangle overlap a windowless picture of the same window?
  bool OverlapsPicture(const QRect& r) const;
  // The text as a one-row prompt shows it.
  std::string AdjustText(const char *text) const;

  QWidget *widget() const override { return label_; }
  bool windowless() const override { return windowless_; }
  const std::string& display_text() const override { return shown_; }
  void restyle() override {
    if (label_) show_on_label();
  }

 private:
  void invalidate(const QRect& r, bool now);
  void show_on_label();
  void make_label();

  void take_text(const char *given);

  std::string shown_;  // the adjusted text
  bool windowless_ = false, decided_ = false;
  QPointer<QLabel> label_;
};

class CBoxFrame : public ScreenControl {
 public:
  ~CBoxFrame() override;
  int Display(const char *text, int redo);
  int Modify(const char *text, bool fg_changed, bool bg_changed);
  // The band of the title: T high from T/2 above the top edge.
  QRect title_band() const;
  const std::string& display_text() const override { return title_; }

 private:
  void take_title(const char *text);
  void repaint_in_screen(const QRect& r);

  std::string title_;
};

}  // namespace kor::qt
