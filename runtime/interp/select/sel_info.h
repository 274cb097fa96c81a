// The SELECT information window: when the information mode is on, the
// planner shows its choices in a window titled "SELECT information", one
// line at a time, waiting for acknowledgement whenever the window is full.
// The lines go to a sink chosen at run time: the screen window by
// default, a trace file in a program that has no screens.
#pragma once
#include <cstdint>

namespace kor {

// 0 off, 1 on, -1 on and listing every object/index combination tried.
int16_t sel_info_mode();
void set_sel_info_mode(int16_t mode);

class SelInfoSink {
 public:
  virtual ~SelInfoSink() = default;
  // A new window (an old one is freed first).
  virtual void open() = 0;
  virtual bool is_open() const = 0;
  virtual void line(const char *text) = 0;
  // Waits for acknowledgement and frees the window.
  virtual void finish() = 0;
};

// The current sink (the screen window unless another is installed);
// set_sel_info_sink(nullptr) returns to it.
SelInfoSink& sel_info_sink();
SelInfoSink *set_sel_info_sink(SelInfoSink *s);

// Opens the window when the mode is not 0.
void sel_info_open();
bool sel_info_active();
// One formatted line in the open window (nothing when none is open).
void sel_info_line(const char *format, ...) __attribute__((format(printf, 1, 2)));
void sel_info_finish();

}  // namespace kor
