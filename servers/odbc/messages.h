// The ODBC server's own messages: warning boxes, the texts of failed
// requests, and the password administration of option -p.
#pragma once

namespace kor::odbc {

enum message : int {
  MSG_BACKEND_TITLE = 15001,   // "KORVEL ODBC BACKEND"
  MSG_SERVER_TITLE = 15002,    // "KORVEL ODBC SERVER"
  MSG_ERROR_TITLE = 15003,     // "KORVEL ODBC Error"
  MSG_NO_TRACE = 15004,
  MSG_BAD_PARAMETERS = 15005,
  MSG_NO_CHANNEL = 15006,
  MSG_NO_MAPPING = 15007,
  MSG_LOST_STATEMENT = 15010,
  MSG_NO_STATEMENT = 15011,
  MSG_NO_MEMORY = 15012,
  MSG_INTERNAL_ERROR = 15013,
  MSG_ROW_TOO_LARGE = 15014,
  MSG_PASSWORD_PROMPT = 15020,
  MSG_PASSWORD_AGAIN = 15021,
  MSG_PASSWORDS_DIFFER = 15022,
  MSG_PASSWORD_EMPTY = 15023,
  MSG_PASSWORD_FILE_WRITE = 15025,
  MSG_PASSWORD_FILE_READ = 15026,
  MSG_NO_PASSWORD_READ = 15027,
};

// Makes this table the program's own block of messages.
void install_messages();

}  // namespace kor::odbc
