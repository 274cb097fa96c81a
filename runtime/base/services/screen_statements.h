// The screen runtime's statements as the interpreter calls them: running
// screens, menus and blocks, DISPLAY, CLEAR, BOX, MESSAGE, ACCEPT
// decoding, screen customisations, column filters and Quick Links.
// Records of the operations table are passed as pointers to their bytes.
#pragma once
#include <cstdint>

namespace kor {

using op_bytes = const unsigned char *;

// An ACCEPT operation decoded by get_acc.
struct accept_desc {
  op_bytes field = nullptr;     // its field_desc
  int subscript = 0;
  uint32_t identity = 0;        // the operation's operand offset (bytes 4-6)
  uint32_t attributes = 0;      // 0x02 upper case, 0x04 lower case
  op_bytes custom = nullptr;    // its screen-customisation entry
  op_bytes label = nullptr;     // its label expression
};

class ScreenStatements {
 public:
  virtual ~ScreenStatements() = default;

  // 0 at the end of the block, -1 when field entry is abandoned, else the
  // offset of the operation at which execution stopped.
  virtual int32_t run_screen_block(op_bytes proc, op_bytes block, uint32_t flags) = 0;
  virtual int run_review_screen(op_bytes proc, uint32_t flags, int review) = 0;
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
