// The mail recipients: the users of the user profile file that reports
// can be mailed to, the ones ticked, the recipient field's text (typed
// addresses and ticked names), its check and the chooser behind it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kor::report_manager {

// The recipient field holds fewer than this many characters.
inline constexpr size_t kRecipientField = 50;
inline constexpr size_t kAddressLength = 99;

struct recipient {
  int16_t kind = 0;       // 0: a user
  int16_t selected = 0;   // 1 when ticked
  int32_t pager = 0;      // 1 when the description is "pager"
  std::string name;       // the login name
  std::string description;
  std::string host;       // a host, a mail domain ("@..."), or a whole address
};

struct recipient_list {
  std::vector<recipient> entries;   // sorted by lower-cased name
};

// A new list; with bit 0 of flags it is filled from the user profile
// file and sorted.
recipient_list *new_recipient_list(int flags);
void free_recipient_list(recipient_list *list);
// The list of the run (one at a time), or null.
recipient_list *recipients();
// Makes a new list of the users the list of the run (the old one freed).
void load_recipients();
void drop_recipients();

// Does the word read as a mail address ("@", "!" or ".")?
bool is_mail_address(const std::string& word);
// The address a recipient's mail goes to (at most 99 characters).
std::string recipient_address(const recipient& r);
// The index of the recipient with that address or login name (or, for an
// address, whose name and host joined by "@" give it); -1 when none.
int find_recipient(const recipient_list *list, const std::string& text);
void select_recipient(recipient_list *list, int index, bool value);
void clear_recipients(recipient_list *list);
int count_selected(const recipient_list *list);

// The words of a text, split at blanks.
std::vector<std::string> words_of(const std::string& text);

// The chooser: 1 when at least one user is ticked at its end, else 0.
int recipient_chooser(recipient_list *list, int rows, int columns, int row, int column,
                      const char *title);
// The recipient field's help key: the chooser, then the field's text
// rebuilt into the field (a buffer of kRecipientField bytes).
int choose_recipients(char *field);
// The field's text from its typed addresses and the ticked users.
std::string rebuild_recipient_text(const std::string& text, const recipient_list *list);
// The recipient field's check (a buffer of kRecipientField bytes): 0
// accepts, -1 after "User name field is mandatory".
int check_mail_recipients(char *field);

}  // namespace kor::report_manager
