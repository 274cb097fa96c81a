// The user profile: who runs the program, from the installation's user
// registration file lib/koruser (one line per user, 11 ':'-separated
// fields: login, level, mode, full name, start program, -, letter, -, -,
// rights flags, -).
#pragma once
#include <array>
#include <string>

namespace kor {

// One line of koruser split into its 11 fields (missing ones empty).
struct user_entry {
  std::array<std::string, 11> fields;
};

// The user of this process.
struct UserProfile {
  std::string login;          // the account's login name, lower case
  int security_level = 0;     // 0..9
  bool entry_mode = false;    // mode 'E' (not in batch mode)
  bool second_mode = false;   // mode 'T'
  std::string full_name;      // at most 40 characters
  std::string start_program;  // runs when the command line names none
  char user_letter = ' ';     // 'A'..'Z' or blank
  unsigned rights = 0;        // rights flags (bits 2, 4, 8, 0x10, 0x20 ...)
};

UserProfile& user_profile();

// The login name of the account the process runs as (its effective user),
// at most 63 characters, A-Z lowered; "unknown" when it cannot be had.
std::string login_name();

// The path of the user registration file (the network installation's).
std::string koruser_path();

// Splits one koruser line into its 11 fields.
user_entry split_user_line(const std::string& line);

// Finds the login (compared on its first 63 characters) in the user
// registration file.  0 and the entry, or -1: not found, or the file
// cannot be read, which also shows "Can't access user registration
// file: <path>".
int find_user_entry(const std::string& login, user_entry& out);
int find_user_entry(const std::string& path, const std::string& login, user_entry& out);

// Applies an entry to a profile, in the field order 2, 7, 3, 4, 10, 5.
void apply_user_profile(const user_entry& e, UserProfile& p, bool batch_mode = false);
void apply_user_profile(const user_entry& e);

// Finds the login user and applies the entry to user_profile(); an
// unregistered user ends the program: "Sorry, user is not registered in
// the system - <login>", exit code -1.
void load_user_profile(bool batch_mode = false);

}  // namespace kor

namespace kor {

// 1 when the login user has waiting mail: a non-empty file named as the
// login in the mail spool directory (/usr/mail/, else /usr/spool/mail/,
// else /var/spool/mail/); else 0.
int has_mail();
int has_mail_in(const std::string& spool_dir, const std::string& login);
std::string mail_spool_dir();

}  // namespace kor
