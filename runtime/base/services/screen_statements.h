// The screen runtime's statements as the interpreter calls them: running
// screens, menus and blocks, DISPLAY, CLEAR, BOX, MESSAGE, ACCEPT
// decoding, screen customisations, column filters and Quick Links.
// Records of the operations table are passed as pointers to their bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/base/edit/picture.h"

namespace kor {

using op_bytes = const unsigned char *;

struct custom_node;

// A field-entry operation (ACCEPT 25, CHECK-BOX 83, RADIO-BUTTON 84)
// decoded by get_acc with the screen's customisation applied.  Filled by
// value and owned by the caller: it holds its own picture and help text
// (no pointers into shared buffers), so two descriptors alive at once
// never overwrite each other, and decoding allocates nothing.
struct accept_desc {
  static constexpr std::size_t kRecordSize = 89;
  static constexpr std::size_t kHelpMax = 511;

  double row = 0, column = 0;   // absolute screen place (origin added)
  uint32_t flags = 0;           // entry flags, adjusted by the customisation
  uint32_t attributes = 0;      // display flags word
  int16_t type = 0;             // type_word of the value
  uint16_t width = 0;           // display width (1 for check boxes and buttons)
  bool has_picture = false;     // picture is the field's picture
  Picture picture;
  bool has_help = false;        // help_text is the help line
  char help_text[kHelpMax + 1] = {};
  int16_t foreground = 0, background = 0;
  uint16_t scale = 0;           // SCALE percentage, 0 none
  uint32_t op_offset = 0;       // operation bytes 4-6: the record; the object id
  uint32_t operation = 0;       // offset of the operation itself
  unsigned char record[kRecordSize] = {};  // the accept_record, or one assembled
  custom_node *custom = nullptr;           // never null once decoded
  uint32_t check_box = 0;       // check_box_record (op 83), else 0
  uint32_t radio_group = 0;     // radio_group_record (op 84), else 0
  uint32_t radio_item = 0;      // radio_item_record (op 84), else 0

  const Picture *picture_or_null() const { return has_picture ? &picture : nullptr; }
  const char *help_line() const { return has_help ? help_text : nullptr; }
};

class ScreenStatements {
 public:
  virtual ~ScreenStatements() = default;

  // 0 at the end of the block, -1 when field entry is abandoned, else the
  // offset of the operation at which execution stopped.
  virtual int32_t run_screen_block(op_bytes proc, op_bytes block, uint32_t flags) = 0;
  // True when run_screen_block of a block that is not the unit's BEFORE
  // section is execute(block) then tmp_str_reset(), for as long as the
  // block does not stop at a field entry at or after its start: a loop
  // then runs its body so, and hands only such a stop to run_screen_block
  // (which goes on from the field entry).  A class that does more for
  // every block answers false.
  virtual bool blocks_run_by_execute() const { return false; }
  // A screen's run once its modes are built: the mode the DO names (its
  // mode_record, 0 none), the mode loop, the AFTER block.  61 after EXIT,
  // 20 after BREAK, the AFTER block's ending operation, or 0.
  virtual int run_screen(op_bytes proc, uint32_t flags, uint32_t given_mode) = 0;
  virtual int run_menu_screen(op_bytes proc) = 0;
  virtual int display_menu_screen(op_bytes proc) = 0;
  virtual int run_record_screen(op_bytes proc) = 0;
  virtual int create_review_area(op_bytes proc) = 0;
  virtual void display_prompts(op_bytes proc) = 0;
  virtual void refresh_screen(op_bytes proc, int flag) = 0;
  virtual void display_op_list(op_bytes proc, op_bytes list) = 0;
  virtual void build_screen_modes(op_bytes proc, uint32_t flags, op_bytes modes) = 0;

  virtual void display_field(op_bytes proc, op_bytes display, int refresh, int zero) = 0;
  virtual void clear_screen_data(op_bytes proc, int refresh) = 0;
  virtual void clear_statement(op_bytes from, op_bytes to, uint32_t mode_bits, int flag,
                               int refresh) = 0;
  virtual void display_picture(op_bytes operands, uint32_t flags) = 0;
  virtual void box_statement(op_bytes corners, op_bytes operand, op_bytes title,
                             op_bytes second_operand, uint32_t flags) = 0;
  virtual void message_statement(op_bytes text, int mode) = 0;
  virtual int32_t acknowledge_statement(op_bytes record) = 0;
  virtual void eval_text_list(op_bytes list, char *buffer, int size) = 0;
  virtual const char *eval_label(op_bytes label, int flag) = 0;
  virtual const char *option_label(op_bytes option) = 0;

  virtual void get_acc(op_bytes operation, accept_desc *out, int flag) = 0;
  virtual void display_accept_field(const accept_desc *d, uint32_t flags) = 0;
  virtual void display_radio_group(const accept_desc *d) = 0;

  virtual op_bytes custom_display_def(op_bytes operation, unsigned char *out, int kind,
                                      op_bytes *custom_out) = 0;
  virtual void load_screen_custom(void *program) = 0;
  virtual op_bytes find_custom_screen(const void *program, const char *screen_name) = 0;
  virtual op_bytes find_custom_window(op_bytes list) = 0;
  virtual void run_custom_action(op_bytes list, uint32_t flag, const char *screen_name) = 0;
  virtual void free_screen_custom(void *program) = 0;

  // 0 when the current record passes (or is only to be highlighted),
  // -1 when it is to be hidden.
  virtual int row_passes_filters() = 0;
  virtual int reselect_review(op_bytes proc, int rebuild) = 0;
  virtual int16_t quick_links_lookup(const void *query, int a, int b) = 0;
  virtual void close_quick_links() = 0;
};

// The screen customisation as the screen runtime installs it: the plain
// statements hand their customisation members to these hooks when set.
// A customisation list travels as an opaque pointer.
struct ScreenCustomHooks {
  void (*load)(void *program) = nullptr;
  void (*free)(void *program) = nullptr;
  op_bytes (*find_screen)(const void *program, const char *screen_name) = nullptr;
  op_bytes (*find_window)(op_bytes list) = nullptr;
};
const ScreenCustomHooks& screen_custom_hooks();
ScreenCustomHooks set_screen_custom_hooks(const ScreenCustomHooks& hooks);

// The current statement services; until the screen runtime installs its
// own, a plain one runs nothing (blocks end at once, screens abandon).
ScreenStatements& screen_statements();
ScreenStatements *set_screen_statements(ScreenStatements *s);

}  // namespace kor
