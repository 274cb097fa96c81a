// Compiler diagnostics: numbered errors, free-text errors, warnings,
// information and fatal errors.  Each becomes one line naming the source
// file, the line, the class word, the text and the offending token or
// name; the line goes to the output routine and is appended to the
// program's ".err" file.  Errors are counted per source file; the first
// error's line becomes the file's error flag.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

namespace kor {

enum class DiagClass { info = 0, warning = 1, error = 2, fatal = 3 };

// The 41st error of a file ends its compilation.
inline constexpr int kErrorLimit = 40;
// Bytes a formatted message line may take, its terminator included.
inline constexpr std::size_t kMessageMax = 512;

struct DiagState {
  int error_flag = 0;    // 0, the first error's line, or -1
  int error_count = 0;
  std::string err_path;  // the ".err" file of the current source
  std::FILE *err = nullptr;
  bool suppress_info = false;
  bool suppress_warnings = false;
  bool compact = false;  // hosts only: "%s %s - %s", no lines, no file, no limit
  std::string lookup_name;  // the name most recently looked up
};

extern DiagState diag;

// The output routine: takes each formatted piece of text.  By default it
// writes to standard output.
using DiagOutput = std::function<void(const std::string&)>;
void set_diag_output(DiagOutput out);
// Where the current token comes from when a program reads its source with
// a scanner of its own (the painter): the file named in a message, the
// token's text and line.  Unset, the compiler's lexer says.
struct DiagToken {
  std::string file;
  std::string text;
  int line = 0;
};
using DiagTokenSource = std::function<DiagToken()>;
void set_diag_token_source(DiagTokenSource source);

// Flush the output after each message (line mode).
void diag_flush();

int error_num(int n);
int error_num_arg(int n, const std::string& arg);
int error_str(const std::string& text, const std::string& arg);
// A free-text error about the current token.
int error_str_token(const std::string& text);
// An error about a line of its own (no token of it read yet).
int error_at_line(int line, const std::string& text);
int warning_num(int n);
int warning_str(const std::string& text, const std::string& arg);
int info_num(int n);
int info_str(const std::string& text, const std::string& arg);
[[noreturn]] void fatal_num(int n);
[[noreturn]] void fatal_str(const std::string& text, const std::string& arg);

// Format and write one message of the class.
void print_diagnostic(DiagClass cls, const std::string& text, const std::string& arg,
                      bool arg_is_token);
// Write a text (cut to 511 bytes) with the output routine and append it to
// the ".err" file.
void err_print(const std::string& text);
void msg_newline();
// A message that is no diagnostic (usage, permission, preprocessing): a
// line of its own on the output and in the ".err" file.
void plain_message(const std::string& text);

// Start a new source file: flag and count 0, the ".err" stream ended with
// a newline and closed, messages to go to err_path from now on.
void diag_start_file(const std::string& err_path);
// End the ".err" stream of the current file with a newline and close it.
void diag_close_err();

}  // namespace kor
