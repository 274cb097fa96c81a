// korwp's texts and the message line they are shown on.
#include <string>

#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "tools/small/korwp/korwp.h"

namespace kor::korwp {

// show_fmt looks only at a text's first '%', so a text that takes a value needs its placeholder
// there.
static const msg_default kMessages[] = {
    {kMsgSave, "&Save"},
    {kMsgCancel, "&Cancel"},
    {kMsgSaveHelp, "Save your changes"},
    {kMsgCancelHelp, "Discard your changes"},
    {kMsgFinish, "Press the HOME key to finish (or Save/Cancel)"},
    {kMsgTooLarge, "File too large"},
    {kMsgCantOpen, "Can't open file (%s)"},
    {kMsgCantStat, "Can't get status of (%s)"},
    {kMsgReadError, "Error reading file"},
    {kMsgNoMemory, "Can't malloc memory"},
    {kMsgBadWindow, "Invalid window coordinates"},
    {kMsgBadReserved, "Reserved bytes must be between 0 and 80"},
    {kMsgNoBox, "Box not specified! Can't draw line or heading"},
    {kMsgLongHeading, "heading is too long!"},
    {kMsgNoWindow, "Can't create edit window"},
    {kMsgNoField, "Can't find edit field"},
    {kMsgCantCreate, "Can't open/create file (errno=%d)"},
    {kMsgWriteError, "Error writing file"},
};

// run calls this before it reads the options, because a bad option already shows one of these
// texts.
void install_messages() {
  set_program_messages(kMessages, sizeof kMessages / sizeof kMessages[0]);
}

const char *text_of(int message) { return get_msg(message); }

void show(int message) { screen().message_line(get_msg(message)); }

// The message with its one "%s" (or "%d") filled with the value.
void show_fmt(int message, const std::string& value) {
  std::string text = get_msg(message);
  size_t at = text.find('%');
  // The value arrives as a string, so "%d" is filled just like "%s". It is put in by replacement
  // and not scanned again here, so a '%' in a file name stays as it is. A text whose first '%'
  // starts neither placeholder is shown unfilled.
  if (at != std::string::npos && at + 1 < text.size() && (text[at + 1] == 's' || text[at + 1] == 'd'))
    text.replace(at, 2, value);
  screen().message_line(text.c_str());
}

}  // namespace kor::korwp
