// The command, menu, tool-bar and accelerator tables.
#include "gui/qt/commands/command_table.h"

#include <cstring>

namespace kor::qt {

namespace {

// Holds the fixed data behind the menus, tool bars, prompts and accelerators, and the lookups on
// it. The command id ties the tables together: menus, tool bars and accelerators name only an id,
// and find_command leads from it to the texts. A tab in a menu text parts the label from the key
// shown beside it, and a newline in a string parts the prompt from the tool tip. The arrays are
// constant and last for the whole run, so the spans and pointers handed out need no freeing.
const command_text kCommands[] = {
    {CMD_REPORTS, "&Print Reports\t(F5)", "Print Reports (F5)\nReports"},
    {CMD_PROGRAM_INFO, "&Program/Session Information\t(F9)",
     "Information on the current executing application"},
    {CMD_HOT_KEY_MENU, "&Hot Key Menu\t(F3)", "Hot key application menu (F3)\nHot Key Menu"},
    {CMD_CANCEL, nullptr, "Cancel/Exit current operation (ESC)\nCancel"},
    {CMD_OK, nullptr, "Finish current operation (F4/End)\nOK/Finish"},
    {CMD_NEXT_ITEM, nullptr, "Next Item (Down Arrow)\nNext Item"},
    {CMD_PREVIOUS_ITEM, nullptr, "Previous Item (Up Arrow)\nPrevious Item"},
    {CMD_ENTER, nullptr, "Enter\nEnter"},
    {CMD_SEARCH, nullptr, nullptr},
    {CMD_HELP, nullptr, "Help (F1)\nHelp"},
    {CMD_SHORTCUTS, "&Shortcut Menu\t(F11)", "Application shortcut menu (F11)\nShortcut Menu"},
    {CMD_RESTORE_COLUMNS, nullptr, "&Restore Column Size/Position"},
    {CMD_VIEW_SAVE_AS, nullptr, "&Save As"},
    {CMD_VIEW_RESTORE, nullptr, "Restore Standard &View"},
    {CMD_VIEW_DELETE, nullptr, "D&elete Current View"},
    {CMD_VIEW_DEFAULT, nullptr, "Make Current View The &Default"},
    {CMD_EXPORT_COLUMNS, "&Export Columns", "Export Columns (To Excel etc.)\nExport Columns"},
    {CMD_VIEW, "&View", "&View"},
    {32817, nullptr, "View1"}, {32818, nullptr, "View2"}, {32819, nullptr, "View 3"},
    {32820, nullptr, "View 4"}, {32821, nullptr, "View 5"}, {32822, nullptr, "View 6"},
    {32823, nullptr, "View 7"}, {32824, nullptr, "View 8"},
    {CMD_GO_START, nullptr, "Go To Start\nGo To Start"},
    {CMD_GO_END, nullptr, "Go To End\nGo To End"},
    {32828, nullptr, nullptr}, {32829, nullptr, nullptr}, {32830, nullptr, nullptr},
    {32831, nullptr, nullptr}, {32836, nullptr, nullptr},
    {CMD_COLOUR_DEFAULT, "&Default", "Change your default screen colors"},
    {CMD_FONT_NORMAL, "&Variable Width (Normal)", "Change the variable width (normal) font"},
    {CMD_FONT_FIXED, "&Fixed Width", "Change the fixed width (terminal) font"},
    {CMD_ENVIRONMENT, "&Environment", "Change the KORVEL-Ru environment variables for this machine"},
    {CMD_CALCULATOR, "&Calculator\t(Alt+C)", "Calculator (Alt+C)\nCalculator"},
    {CMD_MACROS, "&Keyboard Macros", "Define keyboard macros"},
    {32844, nullptr, nullptr},
    {CMD_GENERAL, "&General", "General settings"},
    {CMD_COLOUR_DATA_AREA, "&Current Data Area (Company)",
     "Change your colors for the current data area (company)"},
    {CMD_COLOUR_RESTORE, "&Restore Data Area Colors to Default",
     "Restore the colors for the current data area to the default set"},
    {CMD_FAVOURITES, "&Favourites Menu\t(F10)", "Favourites (F10)\nFavourites"},
    {CMD_MANUALS, "Reference &Manuals", "Invoke the User Manuals installed"},
    {CMD_WEB_SUPPORT, "Web &Support", "Web based support"},
    {CMD_HOME_PAGE, "&Home Page", "The Korvel Software Home Page"},
    {CMD_COPY_FIELD, "Copy &Field", "Copy field clicked on\nCopy field clicked on"},
    {CMD_WEB_HOME, nullptr, "Home\t(Alt+Home)\nHome"},
    {CMD_WEB_BACK, nullptr, "Back\t(Alt+Left Arrow)\nBack"},
    {CMD_WEB_REFRESH, nullptr, "Refresh\t(Alt+R)\nRefresh"},
    {CMD_WEB_STOP, nullptr, "Stop\t(Alt+S)\nStop"},
    {CMD_WEB_FORWARD, nullptr, "Forward\t(Alt+Right Arrow)\nForward"},
    {CMD_SHOW_BROWSER, nullptr,
     "Show Browser Window (Hide Application Windows)\nShow Browser Window"},
    {CMD_SHOW_APPLICATION, nullptr,
     "Show (Restore) Application Windows\nShow (Restore) Application Windows"},
    {CMD_QUICK_LINKS_ADMIN, "Quick Links &Administration",
     "Quick Links administration\nQuick Links administration"},
    {CMD_QUICK_LINKS, "&Quick Links", "Invoke Quick Links\nQuick Links"},
    {CMD_NEW_SESSION, nullptr, "Invoke a new session\nNew Session"},
    {CMD_GRID_REPORT, "Data Grid &Report",
     "Create report containing the data grid columns\nData Grid Report"},
    {CMD_CUSTOM_PROCESS, "&Custom Process",
     "Invoke a custom process for this data grid\nCustom Process"},
    // The framework's own commands, with the framework's standard prompts.
    {CMD_NEW, "&New\tCtrl+N", "Create a new document\nNew"},
    {CMD_OPEN, "&Open...\tCtrl+O", "Open an existing document\nOpen"},
    {CMD_COPY, "&Copy\tCtrl+C", "Copy the selection and put it on the Clipboard\nCopy"},
    {CMD_CUT, "Cu&t\tCtrl+X", "Cut the selection and put it on the Clipboard\nCut"},
    {CMD_PASTE, "&Paste\tCtrl+V", "Insert Clipboard contents\nPaste"},
    {CMD_UNDO, "&Undo\tCtrl+Z", "Undo the last action\nUndo"},
    {CMD_ABOUT, "&About KORVEL-4GL Runtime",
     "Display program information, version number and copyright\nAbout"},
    {CMD_EXIT, "E&xit", "Quit the application; prompts to save documents\nExit"},
    {CMD_TOOLBAR, "&Toolbar", "Show or hide the toolbar\nToggle ToolBar"},
    {CMD_STATUS_BAR, "&Status Bar", "Show or hide the status bar\nToggle StatusBar"},
};

using M = menu_entry;
// A flat list whose nesting comes only from the POPUP and END pairs; the indentation is for the
// reader. Settings, for example, holds Color and Font, each closed by its own END before the one
// that closes Settings. A missing END would put all that follows one level too deep. Each ITEM
// here has a null text and so relies on the command's own menu text; a command without one, such
// as CMD_OK, would need its text given here. CMD_VIEW stands at the top level as an item, not a
// popup.
const menu_entry kMenu129[] = {
    {M::POPUP, 0, "&File"},
      {M::ITEM, CMD_REPORTS, nullptr},
      {M::POPUP, 0, "&Settings"},
        {M::POPUP, 0, "&Color"},
          {M::ITEM, CMD_COLOUR_DEFAULT, nullptr},
          {M::ITEM, CMD_COLOUR_DATA_AREA, nullptr},
          {M::ITEM, CMD_COLOUR_RESTORE, nullptr},
        {M::END, 0, nullptr},
        {M::POPUP, 0, "&Font"},
          {M::ITEM, CMD_FONT_NORMAL, nullptr},
          {M::ITEM, CMD_FONT_FIXED, nullptr},
        {M::END, 0, nullptr},
        {M::ITEM, CMD_MACROS, nullptr},
        {M::ITEM, CMD_GENERAL, nullptr},
        {M::ITEM, CMD_ENVIRONMENT, nullptr},
        {M::ITEM, CMD_STATUS_BAR, nullptr},
        {M::ITEM, CMD_TOOLBAR, nullptr},
      {M::END, 0, nullptr},
      {M::SEPARATOR, 0, nullptr},
      {M::ITEM, CMD_EXIT, nullptr},
    {M::END, 0, nullptr},
    {M::POPUP, 0, "&Edit"},
      {M::ITEM, CMD_UNDO, nullptr},
      {M::SEPARATOR, 0, nullptr},
      {M::ITEM, CMD_CUT, nullptr},
      {M::ITEM, CMD_COPY, nullptr},
      {M::ITEM, CMD_COPY_FIELD, nullptr},
      {M::ITEM, CMD_PASTE, nullptr},
    {M::END, 0, nullptr},
    {M::ITEM, CMD_VIEW, nullptr},
    {M::POPUP, 0, "&Tools"},
      {M::ITEM, CMD_HOT_KEY_MENU, nullptr},
      {M::ITEM, CMD_SHORTCUTS, nullptr},
      {M::ITEM, CMD_FAVOURITES, nullptr},
      {M::ITEM, CMD_CALCULATOR, nullptr},
      {M::POPUP, 0, "&Data Grid"},
        {M::ITEM, CMD_EXPORT_COLUMNS, nullptr},
        {M::ITEM, CMD_GRID_REPORT, nullptr},
        {M::ITEM, CMD_CUSTOM_PROCESS, nullptr},
      {M::END, 0, nullptr},
      {M::ITEM, CMD_QUICK_LINKS_ADMIN, nullptr},
      {M::ITEM, CMD_QUICK_LINKS, nullptr},
    {M::END, 0, nullptr},
    {M::POPUP, 0, "&Help"},
      {M::ITEM, CMD_ABOUT, nullptr},
      {M::ITEM, CMD_PROGRAM_INFO, nullptr},
      {M::ITEM, CMD_MANUALS, nullptr},
      {M::ITEM, CMD_WEB_SUPPORT, nullptr},
      {M::ITEM, CMD_HOME_PAGE, nullptr},
    {M::END, 0, nullptr},
};

// CMD_REPORTS is "Report Utility" here, in place of the command's own "Print Reports" text. The
// GREYED entry carries only a text; its id 0 belongs to no command.
const menu_entry kMenu128[] = {
    {M::POPUP, 0, "&File"},
      {M::ITEM, CMD_NEW, nullptr},
      {M::ITEM, CMD_OPEN, nullptr},
      {M::GREYED, 0, "Recent File"},
      {M::ITEM, CMD_EXIT, nullptr},
    {M::END, 0, nullptr},
    {M::POPUP, 0, "&View"},
      {M::ITEM, CMD_TOOLBAR, nullptr},
      {M::ITEM, CMD_STATUS_BAR, nullptr},
    {M::END, 0, nullptr},
    {M::POPUP, 0, "Tools"},
      {M::ITEM, CMD_REPORTS, "Report Utility"},
    {M::END, 0, nullptr},
    {M::POPUP, 0, "&Help"},
      {M::ITEM, CMD_ABOUT, nullptr},
    {M::END, 0, nullptr},
};

// Both tool bars are the same up to the Quick Links group.
const int kToolBar129[] = {
    CMD_CUT, CMD_COPY, CMD_PASTE, 0, CMD_HELP, CMD_CALCULATOR, 0,
    CMD_EXPORT_COLUMNS, CMD_GRID_REPORT, CMD_REPORTS, 0,
    CMD_HOT_KEY_MENU, CMD_SHORTCUTS, CMD_FAVOURITES, 0,
    CMD_GO_START, CMD_PREVIOUS_ITEM, CMD_NEXT_ITEM, CMD_GO_END, 0, CMD_ENTER, 0,
    CMD_OK, CMD_CANCEL, 0, CMD_QUICK_LINKS_ADMIN, CMD_QUICK_LINKS, 0,
    CMD_WEB_BACK, CMD_WEB_FORWARD, CMD_WEB_STOP, CMD_WEB_REFRESH, CMD_WEB_HOME,
    CMD_SHOW_BROWSER, CMD_SHOW_APPLICATION,
};
// The two Quick Links buttons stand in the opposite order to the other bar, and the list ends with
// them: there are no browser or show-window buttons. As 0 marks a separator, no command may have
// the id 0.
const int kToolBar128[] = {
    CMD_CUT, CMD_COPY, CMD_PASTE, 0, CMD_HELP, CMD_CALCULATOR, 0,
    CMD_EXPORT_COLUMNS, CMD_GRID_REPORT, CMD_REPORTS, 0,
    CMD_HOT_KEY_MENU, CMD_SHORTCUTS, CMD_FAVOURITES, 0,
    CMD_GO_START, CMD_PREVIOUS_ITEM, CMD_NEXT_ITEM, CMD_GO_END, 0, CMD_ENTER, 0,
    CMD_OK, CMD_CANCEL, 0, CMD_QUICK_LINKS, CMD_QUICK_LINKS_ADMIN,
};

// These bindings are separate from the keys named in the menu texts: Copy shows Ctrl+C there but
// is bound to Ctrl+Ins here. A change to one does not change the other.
const accelerator kAccel128[] = {
    {"Alt+C", CMD_CALCULATOR},   {"Alt+R", CMD_WEB_REFRESH},   {"Alt+S", CMD_WEB_STOP},
    {"Alt+Backspace", CMD_UNDO}, {"Shift+Del", CMD_CUT},       {"Alt+Home", CMD_WEB_HOME},
    {"Ctrl+Ins", CMD_COPY},      {"Shift+Ins", CMD_PASTE},     {"Alt+Left", CMD_WEB_BACK},
    {"Alt+Right", CMD_WEB_FORWARD},
};
// Alt+C stands in both accelerator tables and also in the calculator's menu text and prompt, so a
// new key must be entered in all four places.
const accelerator kAccel129[] = {{"Alt+C", CMD_CALCULATOR}};

}  // namespace

// The span covers every row, including those whose two texts are both null, so a caller must test
// the texts before using them.
std::span<const command_text> command_texts() { return kCommands; }

// A linear search in table order. If an id were entered twice, the first row would win and the
// second would never be found. A non-null result does not promise any text: CMD_SEARCH has a row,
// but both its texts are null.
const command_text *find_command(int id) {
  for (const command_text& c : kCommands)
    if (c.id == id) return &c;
  return nullptr;
}

// Splits at the first newline: "Help (F1)\nHelp" gives the prompt "Help (F1)" and the tip "Help".
// An unknown id and a null string both give an empty result, so callers cannot tell the two apart.
static std::string string_part(int id, bool tip) {
  const command_text *c = find_command(id);
  if (!c || !c->string) return "";
  const char *nl = std::strchr(c->string, '\n');
  // Without a newline the whole string is the prompt and there is no tip: "General settings" has
  // an empty tip.
  if (!nl) return tip ? "" : c->string;
  // The newline itself belongs to neither part; the tip starts one character after it, the prompt
  // ends just before it.
  return tip ? std::string(nl + 1) : std::string(c->string, nl);
}

// The text comes back as it stands in the table, with the tab in "Home\t(Alt+Home)" and the
// ampersand in "&Save As" kept.
std::string command_prompt(int id) { return string_part(id, false); }
std::string command_tip(int id) { return string_part(id, true); }

std::span<const menu_entry> application_menu() { return kMenu129; }
std::span<const menu_entry> main_frame_menu() { return kMenu128; }
// Two returns are needed because the arrays differ in length: a conditional expression would turn
// both into bare pointers, from which no span can be made.
std::span<const int> tool_bar(bool engine) {
  if (engine) return kToolBar129;
  return kToolBar128;
}
std::span<const accelerator> main_accelerators() { return kAccel128; }
std::span<const accelerator> document_accelerators() { return kAccel129; }

}  // namespace kor::qt
