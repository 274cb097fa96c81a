// The painter's message texts (block 19000-19243) and the way it shows
// them: on the message line, flushed at once.
#include "tools/korpaint/messages.h"

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "tools/korpaint/painter.h"

namespace kor::korpaint {

namespace {

// Ties message numbers to their default texts and gives the painter short calls to fetch and show
// them. set_painter_messages hands the table to the message services, msg fetches a text by
// number, and show brings a finished line to the screen. Many entries are fragments without
// punctuation, because callers join them with file names and other pieces; the question texts
// carry their own colon or question mark. The table has to be registered first, since that is what
// makes these texts known to the services.
const msg_default kMessages[] = {
    {M_INVALID_ATTRIBUTE, "Invalid display attribute specified"},
    {M_PAINTED_ELSEWHERE, "Another korpaint is painting this file:"},
    {M_CANT_EXECUTE, "Can't execute"},
    {M_YES_NO_TITLE, "yes_no_box"},
    {M_MESSAGE_BOX, "Message box"},
    {19088, "Error: Unknown clause"},
    {19089, "No other selections allowed"},
    {19090, "No field supplied in SELECT statement"},
    {19091, "FROM expected"},
    {19092, "ORDER BY * not allowed"},
    {19093, "No field supplied in ORDER BY clause"},
    {19094, "GROUP BY * not allowed"},
    {19095, "No field supplied in GROUP BY clause"},
    {M_CANT_OPEN, "Can't open"},
    {M_CANT_OPEN_INCLUDE, "Can't open include file"},
    {M_NO_KORDICT, "KORDICT environment not set"},
    {M_NO_PERMISSION, "Read/Write permission denied to file"},
    {M_CANT_REMOVE, "Can't remove"},
    {M_ERROR, "error"},
    {M_SAVE_CHANGES, "Save changes?"},
    {M_USAGE, "Usage"},
    {M_CANT_CREATE_WORK, "Can't create work file"},
    {M_CANT_CREATE_TEMP, "Can't create temporary file"},
    {M_ERROR_LOADING_WORK, "Warning: error loading work file"},
    {M_ERROR_LOADING_TEXT, "Warning: error loading text"},
    {M_LINE_TOO_LONG, "Line is too long"},
    {M_CANT_REOPEN_WORK, "Can't re-open work file"},
    {M_CANT_CREATE_SPOOL, "Can't create spool file"},
    {M_PRINT_TITLE, "KORPAINT FILE PRINT"},
    {M_SPOOL_FILE, "Spool file"},
    {M_CREATED, "created"},
    {M_CANT_REOPEN_TEMP, "Can't re-open temporary file"},
    {M_CANT_CREATE_NEW, "Can't create new file"},
    {M_CONTAINS_NEW, "contains new file"},
    {M_CANT_OPEN_FILE, "Can't open  file"},
    {M_CANT_REOPEN_FILE, "Can't re-open  file"},
    {M_CANT_OPEN_TEMP, "Can't open temporary file"},
    {M_PARSING, "Parsing program ......"},
    {19145, "Warning: Errors found in code"},
    {19146, "Processing level out - line"},
    {19147, "Errors found - do you still wish to paint (Y/N)?"},
    {19148, "Error: Can't Find Statement"},
    {M_MEMORY_FULL, "Error: Memory is full"},
    {M_UPDATING_ERROR, "Error updating text"},
    {M_PAINTER_TITLE, "KORVEL Screen Painter"},
    {M_INVALID_POSITION, "Invalid on current position"},
    {M_UNKNOWN_COMMAND, "Unknown command - try F2 for help"},
    {M_NO_FIELDS_IN_MENU, "Can't put fields in a menu"},
    {M_NO_OPTIONS_IN_SCREEN, "Can't put options in a screen"},
    {M_MENU_OPTION_KEYS, "Invalid for menu options, use the 'm' or 't' instead"},
    {M_DURING_SWAP, "Command invalid during a swap"},
    {M_DURING_BOX, "Command invalid while adding a box"},
    {M_DURING_TRANSFER, "Command invalid during a transfer"},
    {M_NO_WIDE_MODE, "Your terminal does not support wide mode"},
    {M_HELP_FILE, "Help file"},
    {M_NOT_FOUND, "not found"},
    {M_SAVE_QUESTION, "Save changes (Y/N/S) (Y)? "},
    {M_SORT_HINT, "S to sort statments"},
    {M_SORT_MENU, "Sort detail section on (Option, Display) :"},
    {M_SORT_SCREEN, "Sort detail section on (Accept, Display) :"},
    {M_SORT_BY, "Sort by (Column, Row) :"},
    {M_ENTER, "Enter"},
    {M_OR, "or"},
    {M_ONLY, "only"},
    {M_SOURCE_PAGE, "Press <RETURN> to continue or (Q) to quit: "},
    {M_BLOCK_CORNER, "Position cursor and press T for other corner of block"},
    {M_BLOCK_TARGET, "Position cursor and press T to transfer block"},
    {M_OPTION_TITLE, "OPTION"},
    {M_UPDATING, "Update file, please wait....."},
    {M_INCLUDING, "I-including include file processing"},
    {M_SKIPPING, "S-skiping include file processing"},
    {M_SKIP_QUESTION,
     "Do you want to skip the processing of include files? It will speed the paint up"},
    {M_NO_FILE, "The file doesn't exist"},
    {M_ERROR_LIMIT, "Error limit exceeded - aborting , NOT save changes"},
};

}  // namespace

// The count is worked out from the array, so a new row needs no change here. The array has static
// storage and lives until the process ends, so the pointer handed over never dangles. A new row
// needs a number of its own, as the number is all that msg has to find it by.
void set_painter_messages() {
  set_program_messages(kMessages, sizeof kMessages / sizeof kMessages[0]);
}

// Returns a std::string so that callers can build a line with +. usage() joins msg(M_USAGE), the
// program name and msg(M_SKIPPING) into "Usage: ", the name, " [-S] file.spl, " and the closing
// text.
std::string msg(int number) { return get_msg(number); }

// Writes and flushes in one call, so the text doesn't wait for a later screen update; this matters
// before long work or the end of the run, as in usage(), which exits right after its two lines.
// The parameter can't be built from a null pointer, which is why data_report turns a null text
// into an empty one before calling.
void show(const std::string& text) {
  screen().message_line(text.c_str());
  screen().flush_message_line();
}

}  // namespace kor::korpaint
