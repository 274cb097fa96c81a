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
  MSG_RECOGNISED = 21004,          // "Recognised query"
  MSG_NOT_IMPLEMENTED = 21093,     // "Statement not implemented"
  MSG_STATEMENT_REQUIRED = 21094,  // "SELECT/UPDATE/INSERT/DELETE required"
  MSG_UNKNOWN_TEXT = 21095,        // "Unknown text after query"
  MSG_UNKNOWN_FORMAT = 21096,      // "Unknown report format"
  MSG_NOT_DECLARED = 21097,        // "Object not declared in FROM clause"
  MSG_INSERT_TYPE = 21098,         // "INSERTed field incompatible with SELECTed value"
  MSG_INSERT_OCCURS = 21099,       // "INSERTed field has different OCCURS that SELECTed field"
  MSG_INSERT_COUNT = 21100,        // "Incorrect number of SELECTed fields"
  MSG_SUBSCRIPT_LITERAL = 21101,   // "Subscript expression not allowed here"
  MSG_MATCHING_PAREN = 21102,      // "Expected matching )"
  MSG_NO_VALUES = 21103,           // "VALUES clause not implemented"
  MSG_ORDER_DIFFERS = 21105,       // "GROUP BY and ORDER BY lists are different"
  MSG_NO_OTHER = 21106,            // "No other selections allowed"
  MSG_SET_IN_SELECT = 21107,       // "SET in not required in SELECT clause"
  MSG_NO_PREFIX = 21108,           // "Object prefix not allowed"
  MSG_ALREADY_SELECTED = 21109,    // "Field already selected"
  MSG_CALC_IN_OBJECTS = 21111,     // "Calc. field contained in objects"
  MSG_FIELD_SECURITY = 21112,      // "You have insufficient security to access field"
  MSG_ENTIRE_ARRAY = 21110,        // "Can't reference entire array here"
  MSG_NOT_IN_SELECT = 21113,       // "Field not in SELECT list"
  MSG_NO_KEY_INFO = 21114,         // "Can't access key info. for object"
  MSG_INPUT_TYPE = 21115,          // "Type of INPUT not known here"
  MSG_INPUT_PROMPT = 21116,        // "INPUT requires a prompt in quotes"
  MSG_ONE_FIELD = 21117,           // "Sub-query must only SELECT one field"
  MSG_FROM_EXPECTED = 21118,       // "FROM expected"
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
  MSG_BAD_DATE = 21130,            // "Invalid date - format is DD/MM/YY"
  MSG_BAD_TIME = 21131,            // "Time is invalid - format is HH:MM:SS"
  MSG_NOT_NUMERIC = 21132,         // "Value must be numeric"
  MSG_EXCEL_SHEET = 21140,         // "Invalid Excel sheet name"
  MSG_ERRNO = 21035,               // "errno"
  MSG_ERROR_WRITING = 21037,       // "Error writing to"
  MSG_MISC_ERROR = 21055,          // "MISCELLANEOUS ERROR"
  MSG_CANT_CREATE = 6021,          // "Can't create" (common table)
};

}  // namespace kor::sql
