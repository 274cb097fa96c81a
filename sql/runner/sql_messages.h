// The enquiry runner's message block and the numbers its start and end
// use.  Texts are read with get_msg().
#pragma once

namespace kor::sql {

// Makes korsql's block (21000-21145) the program's own message table.
void install_sql_messages();

enum SqlMessage : int {
  MSG_SQL_TITLE = 21001,           // "KORVEL-SQL"
  MSG_CANT_OPEN = 21003,           // "Can't open"
  MSG_USAGE = 21006,               // "Usage"
  MSG_USAGE_FILE = 21007,          // "file"
  MSG_CANT_FIND_ENQUIRY = 21008,   // "Can't find query specification file"
  MSG_PREPROCESS_ERRORS = 21009,   // "Errors during preprocessing"
  MSG_TERMINATED = 21068,          // "Terminated with signal"
  MSG_REPORT_COMPLETED = 21072,    // "Report Completed"
  MSG_NOT_IMPLEMENTED = 21093,     // "Statement not implemented"
  MSG_STATEMENT_REQUIRED = 21094,  // "SELECT/UPDATE/INSERT/DELETE required"
  MSG_CANT_CREATE = 6021,          // "Can't create" (common table)
};

}  // namespace kor::sql
