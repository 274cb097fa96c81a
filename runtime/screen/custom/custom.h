// The screen customisation of a loaded program: one custom_list per
// screen, menu or procedure named in its customisation file, each a list
// of custom_node entries that change or add the unit's items, and the
// loader, parser and lookups every screen routine asks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace kor {

// Entry kinds.
inline constexpr int16_t ck_unknown = 0, ck_accept = 1, ck_display = 2, ck_option = 3,
                         ck_mode = 4, ck_confirm = 5, ck_trigger = 6, ck_window = 7, ck_box = 8,
                         ck_message = 9;

// Node flags.
inline constexpr uint32_t cf_export_grid = 0x4;
inline constexpr uint32_t cf_currency = 0x8;
inline constexpr uint32_t cf_ignore_status = 0x10;
inline constexpr uint32_t cf_korvel = 0x20;
inline constexpr uint32_t cf_document = 0x40;
inline constexpr uint32_t cf_command = 0x80;
inline constexpr uint32_t cf_type_mask = 0xF4;
inline constexpr uint32_t cf_point_mask = 0xFFF00;
inline constexpr uint32_t cf_suppress = 0x100000;
inline constexpr uint32_t cf_read_only = 0x200000;
inline constexpr uint32_t cf_add = 0x400000;
inline constexpr uint32_t cf_default_name = 0x800000;
inline constexpr uint32_t cf_allowed = 0x1000000;
inline constexpr uint32_t cf_disallowed = 0x2000000;

// Trigger points.
inline constexpr uint32_t tp_on_help = 0x100, tp_display = 0x200, tp_validate_mode = 0x400,
                          tp_option = 0x800, tp_before_option = 0x1000,
                          tp_not_confirmed = 0x2000, tp_confirmed = 0x4000,
                          tp_before_confirm = 0x8000, tp_after_accept = 0x10000,
                          tp_before_accept = 0x20000, tp_screen_exit = 0x40000,
                          tp_screen_load = 0x80000;

// The tags given to added display items bound to triggers count down from
// here within a block.
inline constexpr uint16_t kFirstBoundTag = 55536;

// One entry of a customisation (zeroed when made).  Empty texts are none.
struct custom_node {
  custom_node *next = nullptr;
  int16_t kind = ck_unknown;
  uint16_t tag = 0;
  std::string orig_text;
  std::string name;
  int16_t orig_row = 0, orig_column = 0;  // window: height and width
  uint32_t flags = 0;
  std::string text;
  std::string title;
  int16_t row = 0, column = 0;
  int16_t title_row = 0, title_column = 0;
  std::string picture;                    // lower-cased
  std::string help_line;
  std::string default_value;
  std::string one_shot;                   // left by an action for the next display
  std::string run;                        // trigger command, or the allowed/disallowed list
  std::string filter;
  int16_t attributes = 0;
  int16_t column_number = 0;
  int16_t scale = 0;                      // 50..1000 percent, 0 none
  uint16_t foreground = 0, background = 0;
};

// One block of the file: a screen, menu or procedure.
struct custom_list {
  custom_list *next = nullptr;
  std::string name;
  int16_t reserved = 0;
  custom_node *first = nullptr;
};

// Where a program keeps its customisation: its lists, newest first, and
// the path of the file they came from.
struct custom_home {
  custom_list *&lists;
  std::string& path;
};

// --- Loading ----------------------------------------------------------------

// Finds, reads and parses the customisation file of the program whose
// operations table is at optab_path, its compiled-on text ident (header
// bytes 6-8); the program's previous lists are freed first.
void load_screen_custom(custom_home home, const std::string& optab_path,
                        const std::string& ident);

// Frees every list, node and text, and the path.
void free_screen_custom(custom_home home);

// Parses a whole text (a deciphered file) or a plain file into home's
// lists; path names the file in messages.
void parse_custom_text(custom_home home, const std::string& path, const char *text);
void parse_custom_file(custom_home home, const std::string& path, std::FILE *f);

// The entry of a file name in the index of an enciphered directory ("" when
// it has none; `found` says whether a line matched).  The index is loaded
// once per process; a missing one is fatal.
std::string vmt_index_entry(const std::string& dir, const std::string& name, bool *found);
// Forgets the loaded index (tests).
void reset_vmt_index();

// Reads and deciphers a ".vmt" file and validates its last word against
// its name and entry.  Failures are fatal when `fatal`, else "" with
// *ok false.
std::string read_custom_file(const std::string& path, const std::string& entry, bool fatal,
                             bool *ok = nullptr);

// How fatal customisation failures end the run (default: the plain fatal
// ending).  Returns the previous hook.
using custom_fatal_fn = void (*)(const char *text);
custom_fatal_fn set_custom_fatal(custom_fatal_fn fn);
[[noreturn]] void custom_fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

// --- Lookups ----------------------------------------------------------------

custom_list *find_custom_screen(custom_list *lists, const char *unit_name);
custom_node *find_custom_node(custom_list *list, int kind, const char *name,
                              const char *orig_text, unsigned tag, int orig_row, int orig_column);
custom_node *find_custom_message(custom_list *list, const char *text);
// The lookups by the items of the current program's operations table
// (runtime/screen/custom/item_lookups.cpp).  A field's name for the
// customisation: the name, "name[n]" with a single numeric literal
// subscript, "" with any other subscript.
std::string custom_field_name(uint32_t field, uint32_t subscript);
// The display node of the DISPLAY element at offset element: by the
// value's field name, the value's literal text, the element's tag and
// its literal row and column.
custom_node *find_custom_display(custom_list *list, uint32_t element);
// The accept node of the ACCEPT operation at op: by the field's name, the
// TAG and the literal row and column; for a READ-ONLY field then the
// display node by the same keys.
custom_node *find_custom_accept(custom_list *list, uint32_t op);
// The same by an accept_record's 89 bytes (one assembled for a check box
// or a radio button too).
custom_node *find_custom_accept_record(custom_list *list, const unsigned char *record);
// The option node of the OPTION operation at op: by its label's field
// name or literal text and its literal row and column.
custom_node *find_custom_option(custom_list *list, uint32_t op);
// The keys of that OPTION: its label's field name and its literal text
// (at most 511 characters), each "" when the label is neither.
void custom_option_keys(uint32_t op, std::string *name, std::string *text);
// The message node of a text expression that is a single literal text.
custom_node *find_custom_message_of(custom_list *list, uint32_t chain);
custom_node *find_custom_confirm(custom_list *list, const char *mode_name);
custom_node *find_custom_window(custom_list *list);
custom_node *find_custom_box(custom_list *list, int row, int column);
custom_node *find_custom_trigger(custom_list *list, uint32_t point, const char *name,
                                 const char *orig_text, unsigned tag);

}  // namespace kor
