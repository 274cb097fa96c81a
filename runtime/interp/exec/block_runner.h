// The executor's own statement services, in force until the screen
// runtime installs its: statement blocks and procedure bodies run through
// execute, the mode list of a unit is built from its compiled list, and a
// window title is its evaluated text.  Everything that needs the screen
// runtime (field entry, CONFIRM, screens and menus, showing a unit that
// has no modes, DISPLAY, CLEAR, BOX, MESSAGE, ACKNOWLEDGE, REFRESH) ends
// the run with an internal error naming it.
#pragma once
#include "runtime/base/services/plain.h"

namespace kor {

class BlockRunner : public PlainStatements {
 public:
  int32_t run_screen_block(op_bytes proc, op_bytes block, uint32_t flags) override;
  bool blocks_run_by_execute() const override { return true; }
  int run_record_screen(op_bytes proc) override;
  int run_screen(op_bytes proc, uint32_t flags, uint32_t given_mode) override;
  int run_menu_screen(op_bytes proc) override;
  int display_menu_screen(op_bytes proc) override;
  void refresh_screen(op_bytes proc, int flag) override;
  void display_op_list(op_bytes proc, op_bytes list) override;
  void build_screen_modes(op_bytes proc, uint32_t flags, op_bytes modes) override;
  void display_field(op_bytes proc, op_bytes display, int refresh, int zero) override;
  void clear_screen_data(op_bytes proc, int refresh) override;
  void clear_statement(op_bytes from, op_bytes to, uint32_t mode_bits, int flag,
                       int refresh) override;
  void display_picture(op_bytes operands, uint32_t flags) override;
  void box_statement(op_bytes corners, op_bytes operand, op_bytes title, op_bytes second,
                     uint32_t flags) override;
  void message_statement(op_bytes text, int mode) override;
  int32_t acknowledge_statement(op_bytes record) override;
  void eval_text_list(op_bytes list, char *buffer, int size) override;
  const char *eval_label(op_bytes label, int flag) override;
  void get_acc(op_bytes operation, accept_desc *out, int flag) override;
};

// Make the block runner the statement services unless some are installed.
void install_block_runner();

}  // namespace kor
