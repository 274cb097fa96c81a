// The spreadsheet conversations.  The open command from the key store is
// split into words, a double-quoted word kept whole; its first word is
// the program and the workbook its one argument (the command's options
// stay behind); it is started as an argument vector, never through a
// shell, and asked for at most six times two seconds of the program's
// clock.
#include "sql/runner/rows/excel_output.h"

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/base/messages/messages.h"
#include "runtime/base/os/dde.h"
#include "runtime/base/os/process.h"
#include "runtime/base/platform/registry.h"
#include "runtime/base/services/gui.h"
#include "runtime/base/services/screen.h"
#include "runtime/interp/frames/prog_frame.h"
#include "sql/runner/query/parse_query.h"
#include "sql/runner/query/query_model.h"
#include "sql/runner/rows/text_output.h"

namespace kor::sql {

namespace {

constexpr int kMsgCantStart = 21138, kMsgOpenSheet = 21139;
constexpr std::size_t kCommandMax = 198;  // an execute command, a registry value
constexpr int kStartTries = 6, kStartWaitSeconds = 2;
constexpr const char *kService = "Excel";
constexpr const char *kFileType = "/hkey_classes_root/.xls";

struct Sheet {
  int system = 0;  // the System conversation, 0 when closed
  int sheet = 0;   // the Sheet1 conversation
  int row = 0;     // the last row written
};
Sheet excel;

// The conversations belong to korsql itself, whichever program the
// hosted interpreter has current meanwhile.
struct OwnConversations {
  OwnConversations() { dde_set_program(&excel); }
  ~OwnConversations() { dde_set_program(g_current_program); }
};

void complain(int message) {
  screen().message_line(get_msg(message));
  screen().flush_message_line();
}

int initiate(const char *topic) { return dde_initiate(kService, 0, topic, 0); }

bool execute(int conversation, const std::string& command) {
  std::string sent = command.substr(0, kCommandMax);
  return dde_execute(conversation, sent.c_str(), 0) == 1;
}

// The part of the workbook's name after its last '/' or '\'.
std::string file_part(const std::string& name) {
  std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A named workbook made current: activated, else opened, else a new one.
bool reach_workbook(const std::string& name) {
  if (name.empty()) return execute(excel.system, "[NEW(5)]");
  return execute(excel.system, "[ACTIVATE(\"" + file_part(name) + "\")]") ||
         execute(excel.system, "[OPEN?(\"" + name + "\")]") ||
         execute(excel.system, "[NEW(5)]");
}

bool open_sheet() {
  excel.sheet = initiate("Sheet1");
  if (excel.sheet) execute(excel.sheet, "[app.minimize()]");
  return excel.sheet != 0;
}

// The command's words: blanks part them, a double-quoted word is one
// word without its quotes.
std::vector<std::string> command_words(const std::string& command) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < command.size()) {
    if (command[i] == ' ' || command[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (command[i] == '"') {
      std::size_t end = command.find('"', i + 1);
      if (end == std::string::npos) end = command.size();
      word = command.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < command.size() && command[i] != ' ' && command[i] != '\t') word += command[i++];
    }
    words.push_back(word);
  }
  return words;
}

// The registered open command of ".xls" files, "" when there is none.
std::string open_command() {
  char type[kCommandMax + 1], command[kCommandMax + 1];
  if (registry_get(kFileType, type, int(sizeof type)) <= 0) return "";
  std::string path = std::string("/hkey_classes_root/") + type + "/shell/open/command";
  if (registry_get(path.c_str(), command, int(sizeof command)) <= 0) return "";
  return command;
}

// The registered program started with the workbook, then asked for.
bool start_spreadsheet(const std::string& workbook) {
  std::vector<std::string> words = command_words(open_command());
  if (words.empty() || words[0].empty()) return false;
  arg_vector argv = {words[0]};
  if (!workbook.empty()) argv.push_back(workbook);
  if (spawn_program(words[0], argv) < 0) return false;
  for (int i = 0; i < kStartTries && !excel.system; ++i) {
    gui().gui_sleep(kStartWaitSeconds);
    excel.system = initiate("System");
  }
  return excel.system != 0;
}

}  // namespace

void excel_open() {
  if (!excel_rows_wanted()) return;
  OwnConversations own;
  const std::string& workbook = enquiry_output().sheet;
  excel.system = initiate("System");
  if (excel.system) {
    if (!reach_workbook(workbook)) {
      complain(kMsgOpenSheet);
      return;
    }
    if (!open_sheet()) complain(kMsgOpenSheet);
    return;
  }
  if (!start_spreadsheet(workbook)) {
    complain(kMsgCantStart);
    return;
  }
  if (open_sheet()) return;
  if (!execute(excel.system, "[NEW(5)]") || !open_sheet()) complain(kMsgOpenSheet);
}

bool excel_rows_wanted() { return enquiry_output().format == EnquiryFormat::excel; }

void write_excel_row(const query_header *h) {
  ++excel.row;
  if (!excel.sheet) return;
  OwnConversations own;
  int column = 0;
  char item[32];
  for (const query_field *f = h->h_selected; f; f = f->f_selected) {
    if (!(f->f_flags & F_SELECTED)) continue;
    for (int e = 0; e < f->f_occurs; ++e) {
      std::string v = edited_value(h->h_outbuf + f->f_outoff + e * f->f_size, f->f_type, f->f_letter);
      std::snprintf(item, sizeof item, "r%dc%d", excel.row, ++column);
      dde_poke(excel.sheet, item, 0, v.c_str(), 0);  // a failed poke is passed over
    }
  }
}

void excel_close() {
  OwnConversations own;
  if (excel.sheet) {
    execute(excel.sheet, "[APP.MAXIMIZE()]");
    dde_terminate(excel.sheet);
    excel.sheet = 0;
  }
  if (excel.system) {
    dde_terminate(excel.system);
    excel.system = 0;
  }
}

}  // namespace kor::sql
