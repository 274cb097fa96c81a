// The compile loop of one source program and the statement dispatcher,
// with the compile-time state the unit and statement compilers share.
#pragma once
#include <cstdint>

namespace kor {

// What the statement compilers share about the program being compiled;
// reset for each source program.
struct CompileState {
  std::uint32_t current_unit = 0;  // proc_record of the last header (or the scratch one)
  int section = 0;                 // 0 header or BEFORE, -1 AFTER, 1 DETAIL
  bool detail_of_screen = false;   // compiling the DETAIL of a SCREEN or MENU
  bool unit_body_open = false;     // statements may be compiled
  std::uint32_t op_mask = 0;       // operations the unit performs on its primary object
  int option_count = 0;            // OPTIONs of the current MENU
  bool option_bitmap = false;      // one of them has a BITMAP
  bool path_ended = false;         // control cannot reach the next statement
  int loop_depth = 0;              // open loop bodies (BREAK, CONTINUE)
  bool report_used = false;        // a report statement was compiled
  bool report_defined = false;     // a REPORT was defined
};

extern CompileState compile_state;

// Compile the preprocessed source the lexer is open on.
void compile_program();
// The areas reset, the header and reserved data taken and every
// compiler's per-program state reset: a new program begins.
void start_program();

// Compile the statement whose word is the current (held) token; 0, or
// non-zero after an error that skipped the statement.
int compile_statement();

// Statement compilers live beside the statements they compile: each file
// registers its own with a static StatementRegistrar, naming the statement
// word of its dispatcher row.  The row's prologue is run first.
using StatementCompiler = int (*)();
void register_statement(const char *word, StatementCompiler compile);
struct StatementRegistrar {
  StatementRegistrar(const char *word, StatementCompiler compile) {
    register_statement(word, compile);
  }
};

// The prologue run before a statement (flag 1 for CONFIRM, OPTION,
// CHECK-BOX, RADIO-BUTTON and some error paths, else 0): 0, or -1 when no
// unit body is open and the statement cannot be compiled.
int begin_statement(int flag);

// Rows of the dispatch table whose word is no statement word of the verb
// table (0 in a sound build).
int dispatch_rows_unknown();

// Read on to the next program-unit word (left held) or the end.
void skip_to_unit();

// Whether a token code is a program-unit word (SCREEN, MENU, PROCEDURE,
// API); the end of the source is none.
bool is_unit_word(std::uint32_t code);

}  // namespace kor
