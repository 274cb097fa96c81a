// The GUI front end's main window as the runtime library and the
// interpreter see it: titles, codes, bars, the colour chooser, metrics,
// the key store, sleeping and idle processing, the main window's timers
// against the program's clock, and the data grid's requests.
#pragma once
#include <cstdint>

namespace kor {

// Data-grid sort request: up to 5 column identities (0 ends the list),
// one direction byte each.
struct grid_sort_request {
  uint32_t column[5] = {};
  unsigned char direction[5] = {};
};

// One entry of the data grid's filter request.
struct column_filter {
  uint32_t column = 0;
  uint16_t highlight = 0;
  uint16_t op = 0;          // 1 =, 2 <, 3 >, 4 in, 5 between, 6 LIKE, 7 CONTAINS, 0x10 not, 0x20 no case
  uint16_t value_offset = 0;
  uint16_t value_length = 0;
  uint32_t colour1 = 0;
  uint32_t colour2 = 0;
  unsigned char mode = 0;   // 1 highlight passing, 2 highlight failing, else hide failing
};

class GuiServices {
 public:
  virtual ~GuiServices() = default;

  // The main window's handle (null until it exists; none when headless).
  void *main_window = nullptr;
  // Requests filled by the data grid for the SELECT engine.
  grid_sort_request sort_request;
  uint32_t aggregate_request = 0;
  uint16_t filter_count = 0;         // set to 0 when applied
  column_filter filters[64];
  char filter_values[4096] = {};

  virtual void load_menu_tree(const char *name) = 0;
  virtual void set_title_data_area(const char *name, int beta) = 0;
  virtual void set_app_title(const char *name) = 0;
  virtual const char *app_title() const = 0;
  virtual void set_function_code(const char *code) = 0;
  virtual const char *function_code() const = 0;
  virtual void set_module_code(const char *code) = 0;
  virtual const char *module_code() const = 0;
  virtual void show_web_page(const char *name, int flag) = 0;
  virtual void enable_menu_bar(int flag) = 0;
  virtual void show_toolbar(int flag) = 0;
  virtual void enable_status_bar(int flag) = 0;
  virtual int32_t ask_colour(int32_t colour) = 0;
  virtual int screen_metric(int index) = 0;
  // Registry values named /HIVE/key/.../value, in the key store
  // (runtime/base/platform/registry.h); lengths count the terminating zero.
  virtual int reg_get_value(const char *path, char *buffer, int size) = 0;
  virtual int reg_set_value(const char *path, const char *value) = 0;
  virtual int reg_delete_value(const char *path) = 0;
  virtual int gui_sleep(int seconds) = 0;
  virtual void gui_idle_pump() = 0;

  // The program's clock in milliseconds (monotonic; tests may advance it)
  // and the main window's timers, which call main_timer_handler(id) when due.
  virtual int64_t clock_ms() = 0;
  virtual void set_timer(int id, int64_t milliseconds) = 0;
  virtual void kill_timer(int id) = 0;
};

// The current GUI services; until one is installed, a plain one without
// windows (titles kept, registry values in the key store, timers never due).
GuiServices& gui();
GuiServices *set_gui(GuiServices *g);

// The alarm procedure that the main window's timer 0 calls.
using alarm_procedure = void (*)();
void set_alarm_procedure(alarm_procedure p);
alarm_procedure current_alarm_procedure();

// The main window's timer handler: timer 0 runs the alarm procedure when
// one is installed; other timers are ignored.
void main_timer_handler(int id);

}  // namespace kor
