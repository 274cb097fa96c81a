// The batch output log: what a batch run would have drawn, one log line
// per screen row, texts of one row laid out by column.  It goes to the
// file KORBATCHLOG names (appended) or to standard output.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/screen/dialogs.h"
#include "runtime/screen/io.h"

namespace kor {

namespace {

struct batch_log {
  std::FILE *file = nullptr;
  bool opened = false;
  int row = 0, column = 0;
};
batch_log log;

// Opens the log on first use; false (and silenced) when it cannot be.
bool open_log() {
  if (log.file) return true;
  const char *name = std::getenv("KORBATCHLOG");
  if (!name || !*name) {
    log.file = stdout;
    return true;
  }
  // The whole name: a name cut short would open another file.
  log.file = std::fopen(name, "a");
  if (log.file) return true;
  screen_state().quiet = true;
  std::string text = std::string("Can't open/create batch output file: ") + name;
  screen().message_box("KORVEL Batch", text.c_str());
  return false;
}

}  // namespace

int batch_log_write(const display_object *o, const char *text) {
  if (screen_state().quiet || !text || !*text || !o) return -1;
  if (!open_log()) return -1;
  log.opened = true;
  int row = o->row + (o->window ? o->window->row : 0);
  int column = o->column + (o->window ? o->window->column : 0);
  if (row != log.row || column < log.column) {
    std::fputc('\n', log.file);
    std::fflush(log.file);
    log.column = 0;
    log.row = row;
  }
  for (; log.column < column; ++log.column) std::fputc(' ', log.file);
  // A button's label as shown: without its hot-key marker.
  std::string shown = o->type == OBJ_BUTTON ? menu_label_shown(text) : std::string(text);
  for (char c : shown) {
    std::fputc(c, log.file);
    ++log.column;
  }
  return 0;
}

void batch_log_close() {
  if (!log.file || screen_state().quiet) return;
  if (log.opened) std::fputc('\n', log.file);
  std::fflush(log.file);
  if (log.file != stdout) std::fclose(log.file);
  log = batch_log{};
}

void batch_log_reset() {
  if (log.file && log.file != stdout) std::fclose(log.file);
  log = batch_log{};
}

}  // namespace kor
