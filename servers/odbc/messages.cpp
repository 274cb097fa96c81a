// The texts of the ODBC server's own messages, in number order.
#include "servers/odbc/messages.h"

#include <iterator>

#include "runtime/base/messages/messages.h"

namespace kor::odbc {

namespace {

// Pairs each message number with its text and hands the table to the runtime's message module,
// from which the server fetches texts by number with get_msg. Some texts are printf formats:
// passwords.cpp passes a login or file path for %s and then an error number for %d, so a changed
// text must keep these conversions and their order.
const msg_default kMessages[] = {
    {MSG_BACKEND_TITLE, "KORVEL ODBC BACKEND"},
    {MSG_SERVER_TITLE, "KORVEL ODBC SERVER"},
    {MSG_ERROR_TITLE, "KORVEL ODBC Error"},
    {MSG_NO_TRACE, "Can't open trace file"},
    {MSG_BAD_PARAMETERS, "Incorrect parameters passed"},
    {MSG_NO_CHANNEL, "Can't open semaphores/memory"},
    {MSG_NO_MAPPING, "Can't map communications area into memory"},
    {MSG_LOST_STATEMENT, "Internal error - lost statement"},
    {MSG_NO_STATEMENT, "No statement passed"},
    {MSG_NO_MEMORY, "memory allocation error"},
    {MSG_INTERNAL_ERROR, "Internal error"},
    {MSG_ROW_TOO_LARGE, "Row too large"},
    {MSG_PASSWORD_PROMPT, "New ODBC password for %s: "},
    {MSG_PASSWORD_AGAIN, "Retype the password: "},
    {MSG_PASSWORDS_DIFFER, "The passwords do not match"},
    {MSG_PASSWORD_EMPTY, "An empty password is not allowed"},
    {MSG_PASSWORD_FILE_WRITE, "Can't write the password file %s (error %d)"},
    {MSG_PASSWORD_FILE_READ, "Can't read the password file %s (error %d)"},
    {MSG_NO_PASSWORD_READ, "No password given"},
};

}  // namespace

// The count comes from the array, so a new row needs no other change here.
void install_messages() { set_program_messages(kMessages, std::size(kMessages)); }

}  // namespace kor::odbc
