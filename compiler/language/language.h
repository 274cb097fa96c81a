// The language file: the program register LANGPROG and the texts of one
// language LANG<code>1, both in the directory KORLANGDIR, reached through
// the file layer's driver for table-defined files.  The compiler registers
// every program it compiles; the language pass and the screen painter look
// up and store translations of a program's texts.  Nothing here stops a
// caller: problems are shown as messages and the module stays inactive or
// leaves the text alone.
#pragma once
#include <cstdint>
#include <string>

namespace kor {

// Texts longer than this are never translated.
inline constexpr std::size_t kLangTextMax = 80;
// Sizes of the two records.
inline constexpr int kLangProgRecord = 24;
inline constexpr int kLangTextRecord = 166;
// A new program number is claimed by this many insert tries at most.
inline constexpr int kLangInsertTries = 10;

// 1 open and active, 0 no language configured (KORLANGDIR or KORLANGUAGE
// unset or empty), -1 after an error (shown as a message).  Closes any
// open files first.
int lang_open();
// Both files closed; the module inactive.
void lang_close();
// Makes the program at path current, registering it when new.  An empty
// system stands for the name of the directory holding the program (for a
// path without one, the current directory's).
void lang_set_program(const std::string& system, const std::string& path);
// The translation of a text of a kind (the text item's kind letter) laid
// out like the text, or the text itself when there is none.
std::string lang_translate(const std::string& text, char kind);
// Writes a translation: 0, or -1 (refused, or after a message).
int lang_store(const std::string& local, const std::string& foreign, char kind);

// What the module holds now.
bool lang_active();
// The current program's number (0 before any program).
std::int32_t lang_program_number();
// Whether the last lookup returned a translation, and whether that was
// recorded for the current program itself.
bool lang_translated();
bool lang_program_specific();
// Sets the switch the next lang_store follows: true stores for the
// current program only, false for every program (removing the program's
// own entry of the text).  For a caller that stores without looking up
// first; lang_translate and lang_close set it too.
void lang_set_program_specific(bool on);

// The local text as stored: at most 80 characters, blank-padded; for a
// display text ending in ':' the blanks before it removed.  False for a
// text never looked up (too long, or without a letter).
bool lang_local_layout(const std::string& text, char kind, std::string& out);

}  // namespace kor
