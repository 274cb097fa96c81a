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
  MSG_ALREADY_SELECTED = 21109,    // "Field already selected"
  MSG_CALC_IN_OBJECTS = 21111,     // "Calc. field contained in objects"
  MSG_FIELD_SECURITY = 21112,      // "You have insufficient security to access field"
  MSG_NOT_IN_SELECT = 21113,       // "Field not in SELECT list"
  MSG_NO_KEY_INFO = 21114,         // "Can't access key info. for object"
  MSG_MULTIPLY_DEFINED = 21119,    // "Object multiply defined"
  MSG_NO_DEFINITION = 21120,       // "Error getting dictionary definition for"
  MSG_NO_KEY_DESCRIPTION = 21121,  // "Error generating key description for"
  MSG_OBJECT_SECURITY = 21122,     // "You have insufficient security to access object"
  MSG_RECORD_CORRUPT = 21123,      // "record info. corrupt for object"
  MSG_KEYS_CORRUPT = 21124,        // "dict_error: keys corrupt for"
  MSG_KEY_FIELD = 21125,           // "dict_error: key field"
  MSG_NOT_IN_RECORD = 21126,       // "not in record for"
  MSG_AUTO_JOIN = 21127,           // "Auto join of"
  MSG_AUTO_JOIN_IN = 21128,        // "in"
  MSG_AUTO_JOIN_AND = 21129,       // "and"
  MSG_CANT_CREATE = 6021,          // "Can't create" (common table)
};

}  // namespace kor::sql
