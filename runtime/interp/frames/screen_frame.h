// The screen frame: one per active screen, menu or procedure, kept as a
// stack (the run's screen top, prog_frame.h).  A frame lives in the C++
// stack of do_procedure; what it owns is freed when it is popped.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/interp/frames/prog_frame.h"

namespace kor {

struct screen_window;

// Frame flags this layer sets or reads.
inline constexpr uint32_t SF_FINISH = 0x0001;        // cleared by RE_ENTER
inline constexpr uint32_t SF_OWN_LIST = 0x0002;      // the screen's own body is being run
inline constexpr uint32_t SF_EXTRA_ROW = 0x0040;     // the review area may use one more row
inline constexpr uint32_t SF_EXPORT = 0x2000;        // screen output off (data-grid export)

struct ScreenFrame {
  ScreenFrame *previous = nullptr;     // the frame below (none for the first)
  uint32_t proc = 0;                   // the proc_record being run
  ProgFrame *program = nullptr;        // the program that runs it
  std::vector<uint32_t> modes;         // mode_record offsets of the screen's mode list
  uint32_t current_mode = 0;           // the current mode's mode_record, 0 none
  uint32_t current_field = 0;          // the field-entry operation being entered, 0 none
  std::vector<unsigned char> key_buffer;
  screen_window *window = nullptr;
  bool own_window = false;             // made for this frame (freed when it is popped)
  void *query = nullptr;               // the screen's sel_query
  const unsigned char *customisation = nullptr;
  std::vector<unsigned char> buffer;   // data-grid state of the screen runtime
  std::vector<std::vector<unsigned char>> list1, list2;
  std::shared_ptr<void> grid;          // the data grid's sort items and filters (select/grid_requests.h)
  std::vector<unsigned char> locals;   // local field storage
  int32_t entry_state = 0;
  int16_t review_entry = 0;            // current review entry, 0-based
  int32_t row_offset = 0;              // origin of rows and columns in the window
  int32_t column_offset = 0;
  uint32_t flags = 0;
  int16_t exit_status = 0;             // becomes the process-wide exit status
  int16_t step_over = 0;               // the debugger's step-over flag
  int16_t layout_word = 0;
  uint64_t serial = 0;                 // set when first pushed; never reused in a run

  bool has_modes() const { return !modes.empty(); }
};

// Free what a frame owns: local storage, key buffer, query, buffer, lists.
int free_screen_frame(ScreenFrame& frame);

}  // namespace kor
