// The texts of korobject's messages, as users see them.
#include "tools/data_utilities/object_messages.h"

#include <iterator>

#include "runtime/base/messages/messages.h"

namespace kor::datautil {

namespace {

// Holds the text for each number in ObjectMessage and hands the table to the message catalogue,
// from which the screens fetch it with get_msg. Several entries are fragments that the callers
// join around a file name, as in "File", the quoted name and "deleted". 18006 begins with a blank
// because ask_create_or_delete appends it directly to 18005.
const msg_default object_messages[] = {
    {18000, "KORVEL Database Table Create/Delete"},
    {18001, "Dictionary        :"},
    {18002, "Host Machine/Dir  :"},
    {18003, "Name of object:"},
    {18004, "You require level 8 security to create/delete objects."},
    {18005, "(C)reate/reset"},
    {18006, " or (D)elete file"},
    {18007, "File does not exist"},
    {18008, "Answer 'C' or 'D' only"},
    {18009, "Usage"},
    {18010, "object"},
    {18011, "Object not found in dictionary"},
    {18012, "Error generating object definition from dictionary"},
    {18013, "Error generating key description for object"},
    {18014, "Description:"},
    {18015, "File name  :"},
    {18016, "Can't open/access file"},
    {18017, "Can't get status information for"},
    {18018, "File exists ,total records"},
    {18019, "File exists, total records unknown"},
    {18020, "You require level"},
    {18021, "security to access object"},
    {18022, "Can't delete file"},
    {18023, "File"},
    {18024, "deleted"},
    {18025, "Can't create/reset file"},
    {18026, "reset"},
    {18027, "created"},
    {18028, "Are you sure that you want to create the file?"},
    {18030, "Confirm Box"},
    {18031, "Current Directory :"},
    {18032, "Dictionary definition may be corrupt"},
    {18033, "dictionary"},
    {18034, "Are you sure that you want to delete the file?"},
};

}  // namespace

// Has to run before one of these texts is fetched, so korobject_main calls it first. The count
// comes from the array itself and follows when a row is added.
void install_object_messages() { set_program_messages(object_messages, std::size(object_messages)); }

}  // namespace kor::datautil
