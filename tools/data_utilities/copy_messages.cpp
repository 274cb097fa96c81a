// The texts of korcopy's messages, as users see them.
#include "tools/data_utilities/copy_messages.h"

#include <iterator>

#include "runtime/base/messages/messages.h"

namespace kor::datautil {

namespace {

// Holds the message texts korcopy prints, each under its number, and hands the table to the
// message layer in one call. Many texts are fragments that the callers join with names, counts and
// status numbers, so a changed wording has to fit the lines built around it. The four Source and
// Destination labels with a colon end in a blank because the heading puts the name directly behind
// them. The full-device question ends in a blank as well, and the length of that text gives the
// column at which its answer is read.
const msg_default copy_messages[] = {
    {14000, "Remove old file"},
    {14002, "Sorry, you cannot run this over the network"},
    {14004, "Can't allocate memory - aborting"},
    {14005, "-z option only valid for RDBMS versions"},
    {14007, "File Copy"},
    {14009, "Source (flat) : "},
    {14010, "Source : "},
    {14011, "Destination (flat) : "},
    {14012, "Destination : "},
    {14013, "Source & destination objects must be different"},
    {14014, "Fatal errors encountered, can't continue"},
    {14015, "Usage:"},
    {14022, "Error: Can't open log file (korcopy.log)"},
    {14023, "Unloading Data"},
    {14024, "Loading Data"},
    {14025, "Updating Data"},
    {14033, "Now at:"},
    {14036, "Probable loop in old ID list for"},
    {14041, "Object :"},
    {14042, "Fatal errors encountered, can't continue"},
    {14043, "Object"},
    {14044, "not defined in dictionary"},
    {14045, "Record size of"},
    {14046, "for object"},
    {14047, "is invalid"},
    {14048, "Can't access key info. for object"},
    {14049, "dict_error: keys corrupt for"},
    {14050, "dict_error: key field"},
    {14051, "not in record for"},
    {14052, "Record info. corrupt for object"},
    {14053, "Field"},
    {14054, "not found in record for object"},
    {14055, "Error"},
    {14056, "Can't open source file"},
    {14063, "Destination file"},
    {14064, "remains unchanged."},
    {14065, "Can't open/create destination file"},
    {14066, "removing old data file"},
    {14067, "Old version of data removed"},
    {14069, "has smaller occurrence factor in dest."},
    {14070, "is not present in destination object"},
    {14071, "No fields are joined"},
    {14072, "Total records.."},
    {14073, "Error: No space on device. Try again on another device (Y/N)? "},
    {14074, "Error encountered writing to file"},
    {14075, "Error:"},
    {14076, "removed"},
    {14077, "Can't remove"},
    {14078, "At record number.."},
    {14079, "encountered reading source file"},
    {14080, "** Error encountered when creating indices!"},
    {14081, "** Regenerating file to ignore possible duplicates."},
    {14082, "Finished."},
    {14083, "Total records copied to"},
    {14084, "duplicate record(s) not copied"},
    {14086, "DUPLICATE:"},
    {14087, "PRIMARY KEY:"},
    {14102, "Aborted by signal"},
    {14103, "Log file 'korcopy.log' created"},
    {14104, "Internal error: Unexpected I/O subroutine call"},
    {14105, "Merge"},
    {14106, "Merge the contents of the two files together"},
    {14107, "Truncate"},
    {14108, "Overwrite the file with the new contents"},
    {14111, "not removed!"},
    {14112, "Object not in dictionary"},
    {18035, "Start time:"},
    {18036, "End time:"},
};

}  // namespace

// Passes the table with its length taken from the array itself, so a new entry needs no count
// changed. The array has static storage and stays readable for the rest of the run. korcopy_main
// calls this first, since even its earliest refusal fetches its text with get_msg.
void install_copy_messages() { set_program_messages(copy_messages, std::size(copy_messages)); }

}  // namespace kor::datautil
