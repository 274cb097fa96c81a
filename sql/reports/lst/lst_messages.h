// korlst's block of the message catalogue (22000-22029, with the
// extraction file reader's texts and the html format file's 23036).
#pragma once

namespace kor::reports {

void install_lst_messages();

enum LstMessage : int {
  LM_NO_SCREEN = 22000,        // "Can't display to screen if batched"
  LM_USAGE = 22001,            // "Usage"
  LM_TERMINATED = 22002,       // "Terminated with signal"
  LM_CANT_OPEN = 22006,        // "can't open"
  LM_LINE_TOO_LARGE = 22013,   // "Output line too large"
  LM_TRUNCATED = 22014,        // "Report line truncated"
  LM_TITLES = 22015,           // "Error optimising field titles - aborting"
  LM_READ_ERROR = 22016,       // "read error on extraction file"
  LM_NO_WINDOW = 22017,        // "Can't allocate window"
  LM_NO_SPOOL = 22018,         // "Can't create spool file"
  LM_PAGE = 22019,             // " Page      "
  LM_TOO_MANY_TITLES = 22021,  // "Too many title lines specified"
  LM_FIELD_TITLES = 22022,     // "Too many title lines for field"
  LM_FIELD_SETS = 22023,       // "Internal storage overflow for field sets"
  LM_WITHIN_ONE = 22024,       // "WITHIN only valid for one field"
  LM_IF_BODY = 22025,          // "END missing or statment invalid within an IF"
  LM_EXTRACTED = 22026,        // "Can't change an extracted field"
  LM_NOT_TOTALLED = 22027,     // "Field not totalled"
  LM_NOT_SUBTOTALLED = 22028,  // "Field not subtotalled"
  LM_TOTAL = 22029,            // "Total "
  LM_HTML_ATTRIBUTE = 23036,   // "Unsupported attribute format"
};

}  // namespace kor::reports
