// korprint's own message block.
#include "runtime/base/messages/messages.h"
#include "tools/report_manager/manager.h"

namespace kor::report_manager {

namespace {

// Supplies the default texts of the program's messages as pairs of number and text, and hands them
// to the message runtime in one call. Many entries are fragments that callers join around a value:
// from_printers_file puts 11181, 11182 and 11183 around a name and a limit to give "Printer name
// 'x' exceeds 15 characters. Ignored." A changed wording therefore has to be read in the sentences
// built from it. The entries stand in ascending order of number, and the trailing blanks in 11091
// and 11448 are part of the text.
const msg_default kMessages[] = {
    {11000, "Number of days :"},
    {11001, "Number of days"},
    {11006, "Delete reports older than this number of days"},
    {11090, "Delete reports"},
    {11091, "Delete all or only printed reports ?              "},
    {11092, "Printed"},
    {11093, "Only delete printed reports"},
    {11094, "All"},
    {11095, "Delete all reports"},
    {11102, "user"},
    {11104, "name"},
    {11116, "Report Manager"},
    {11117, "Searching - Please wait ..."},
    {11118, "Sorting - Please wait ..."},
    {11120, "No printers have been defined"},
    {11122, "No reports found for user"},
    {11124, "Can't change directory to"},
    {11125, "Now mailing"},
    {11126, "Now printing"},
    {11136, "none"},
    {11138, "printer"},
    {11177, "file"},
    {11181, "Printer name"},
    {11182, "exceeds"},
    {11183, "characters. Ignored."},
    {11184, "Can't open printers file"},
    {11192, "Can't open printcap file"},
    {11206, "Remove all tagged reports ?"},
    {11207, "Reports deleted"},
    {11208, "Remove the report ?"},
    {11209, "Can't remove report"},
    {11210, "errno"},
    {11212, "report"},
    {11213, "deleted"},
    {11214, "report/s that you did not own were not deleted"},
    {11274, "Can't create file"},
    {11275, "Now converting"},
    {11276, "Can't send report"},
    {11277, "Text file"},
    {11278, "created"},
    {11283, "This option is currently not available"},
    {11285, "Error writing to"},
    {11287, "Can't change to report directory"},
    {11289, "reports"},
    {11299, "Error writing to print file"},
    {11300, "Error re-opening print file"},
    {11303, "Insufficient privileges to access the file"},
    {11304, "Can't open the file"},
    {11305, "Usage"},
    {11387, "does not exist or insufficient privileges"},
    {11388, "Sorry"},
    {11389, "has a greater security level"},
    {11424, "days"},
    {11425, "host"},
    {11426, "directory"},
    {11427, "spool"},
    {11428, "text"},
    {11447, "HTML file"},
    {11448, "HTML "},
};

}  // namespace

void install_manager_messages() {
  // The count comes from the array itself, so a new entry needs no second edit. This works only
  // while kMessages is visible here as an array and not as a pointer.
  set_program_messages(kMessages, sizeof kMessages / sizeof kMessages[0]);
}

}  // namespace kor::report_manager
