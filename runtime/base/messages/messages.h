// The message catalogue: every text a program shows is a numbered message
// with a built-in default, replaced by a translation when KORLANGUAGE
// names a language with translation files under the installation's nls/.
//
// Numbers up to 9999 are the common table (every program); numbers above
// 9999 are the program's own table (the runtime engine's 10000-10103
// unless the program names its own with set_program_messages()).
#pragma once
#include <cstddef>
#include <string>

namespace kor {

struct msg_default {
  int number;
  const char *text;
};

extern const msg_default common_messages[];
extern const std::size_t common_message_count;
extern const msg_default runtime_messages[];
extern const std::size_t runtime_message_count;

// The text of message n, never null, valid for the life of the process:
// "" for n <= 0; the translation or the default of a known number;
// "<n>: No Text!" for any other number (made once per number).
const char *get_msg(int n);

// The program's own table (numbers above 9999).  Call before the first
// get_msg(); the table must outlive the process's use of it.
void set_program_messages(const msg_default *table, std::size_t count);

// The translation file that holds message n for a language directory
// prefix ("<install>/nls/<language>/"): prefix + n div 1000 + "999.txt".
std::string message_file(const std::string& prefix, int n);

// Forget every text loaded and the language state (tests).
void reset_messages();

}  // namespace kor
