// The screen runtime's statement services: the executor's block runner
// with the screen output statements taken over.  What later parts of the
// screen runtime build (entering fields, screens, menus, the mode line) keeps
// the block runner's answer meanwhile.
#pragma once
#include "runtime/interp/exec/block_runner.h"

namespace kor {

class ScreenRuntime : public BlockRunner {
 public:
  void refresh_screen(op_bytes proc, int with_data) override;
  void display_field(op_bytes proc, op_bytes display, int refresh, int measure) override;
  void clear_screen_data(op_bytes proc, int refresh) override;
  void clear_statement(op_bytes from, op_bytes to, uint32_t mode_bits, int absolute,
                       int refresh) override;
  void display_picture(op_bytes operation, uint32_t flags) override;
  void box_statement(op_bytes record, op_bytes foreground, op_bytes title, op_bytes background,
                     uint32_t flags) override;
  void message_statement(op_bytes items, int mode) override;
  int32_t acknowledge_statement(op_bytes operation) override;
  void eval_text_list(op_bytes items, char *buffer, int size) override;
  op_bytes custom_display_def(op_bytes element, unsigned char *out, int long_form,
                              op_bytes *custom_out) override;

  // Field entries shown, prompts, the data pass and the review area.
  const char *eval_label(op_bytes label, int width) override;
  void get_acc(op_bytes operation, accept_desc *out, int with_text) override;
  void display_accept_field(const accept_desc *d, uint32_t refresh) override;
  void display_radio_group(const accept_desc *d) override;
  void display_prompts(op_bytes proc) override;
  void display_op_list(op_bytes proc, op_bytes list) override;
  int create_review_area(op_bytes proc) override;
  // Field entry.
  int32_t run_screen_block(op_bytes proc, op_bytes block, uint32_t flags) override;
  int run_record_screen(op_bytes proc) override;
  // Modes and the screen run.
  void build_screen_modes(op_bytes proc, uint32_t flags, op_bytes modes) override;
  int run_screen(op_bytes proc, uint32_t flags, uint32_t given_mode) override;
  // The review area's filters and restart (runtime/screen/review/).
  int row_passes_filters() override;
  int reselect_review(op_bytes proc, int rebuild) override;
  // Menus and options.
  int display_menu_screen(op_bytes proc) override;
  int run_menu_screen(op_bytes proc) override;
  const char *option_label(op_bytes option) override;
  int16_t quick_links_lookup(const void *query, int kind, int build_only) override;
  void close_quick_links() override;
  // A customisation's screen_load and screen_exit triggers.
  void run_custom_action(op_bytes list, uint32_t point, const char *screen_name) override;
};

// Makes the screen runtime the statement services.
void install_screen_statements();

}  // namespace kor
