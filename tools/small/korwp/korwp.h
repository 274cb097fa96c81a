// korwp, the text editor the development tools start when EDIT names no
// other: one text file of at most 55000 bytes in a multi-line field, Save
// or Cancel, and a boxed column mode that re-flows a text column to the
// window width on loading and wraps it again on saving, keeping a number
// of reserved leading characters per line out of the edit.
#pragma once
#include <string>

namespace kor::korwp {

// The largest file the editor takes.
inline constexpr std::size_t kMaxFile = 55000;

// Exit codes.
enum : int { kSaved = 0, kBadStart = 1, kNotEdited = 2, kNotWritten = 3 };

struct Settings {
  std::string heading = "KORVEL Edit Window";
  int depth = 20;
  int width = 80;
  int inner_width = 80;  // the text width
  int row = 0, column = 0;
  int reserved = 0;      // characters per line kept out of the edit
  bool boxed = false;    // -b given
  bool column_mode = false;
  bool wrapping_field = true;  // -f (default), else -v
  bool view_only = false;
  std::string file;
};

// Reads the options; 0, or the exit code after the message or the usage
// text has been shown.
int read_options(int argc, char **argv, Settings& s);

// The file's text as the edit buffer holds it (CR LF line ends): plain,
// or re-flowed to the inner width after the reserved characters.
std::string plain_text(const std::string& file);
std::string reflowed_text(const std::string& file, int reserved, int inner_width);

// The edit buffer as it is written back: plain (no CR, a final line end
// added), or wrapped to the inner width, each line after its reserved
// characters taken from the matching line of the loaded file.
std::string plain_output(const std::string& edit);
std::string column_output(const std::string& edit, const std::string& loaded, int reserved,
                          int inner_width);

// Loads the file (0, or 1 after its message); writes it whole through a
// new file renamed over it (0, or 3 after its message).
int load_file(const std::string& path, std::string& contents);
int write_file(const std::string& path, const std::string& contents);

// The edit window: 0 and the edited text, 2 when cancelled or failed; in
// view-only mode 0 when the field was left other than by Home or a button.
int edit_text(const Settings& s, std::string& text);

// Messages: installed once; shown on the message line at once.
void install_messages();
void show(int message);
void show_fmt(int message, const std::string& value);
const char *text_of(int message);

enum : int {
  kMsgSave = 25000, kMsgCancel = 25001, kMsgSaveHelp = 25002, kMsgCancelHelp = 25003,
  kMsgFinish = 25004, kMsgTooLarge, kMsgCantOpen, kMsgCantStat, kMsgReadError, kMsgNoMemory,
  kMsgBadWindow, kMsgBadReserved, kMsgNoBox, kMsgLongHeading, kMsgNoWindow, kMsgNoField,
  kMsgCantCreate, kMsgWriteError,
};

// The whole program: the exit code.
int run(int argc, char **argv);

}  // namespace kor::korwp
