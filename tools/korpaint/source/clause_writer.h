// The statement clause writer: every change made on the paint grid ends
// here as a change of the screen's lines.  A statement is read again from
// where it was found, its clauses walked, and one clause set, replaced or
// removed; every byte outside the changed clause stays as it was.  Lines
// are split or joined only where a clause comes or goes.
#pragma once
#include <cstdint>
#include <string>

namespace kor::korpaint {

// Sets a clause (its keyword's token) to a value, adds it when missing,
// removes it when the value is empty.  1 done, 0 after a message.
int write_statement(int line, int column, uint32_t keyword, const std::string& value);
// The operand of an OPTION or DISPLAY statement.
int replace_statement_text(int line, int column, const std::string& text);
// The expression of a statement.
int replace_statement_expression(int line, int column, const std::string& text);
// Deletes the statement (a DISPLAY's keyword stays for its other items).
int delete_statement_text(int line, int column);
// Deletes a display text's statement and frees its record; 0 when the
// statement is not found.
int remove_text_statement(int index);
// Writes a display text's attribute words.
int rewrite_attribute_clauses(int line, int column, uint16_t attributes);
// A new "@" position (grid row and column) of the statement.
int rewrite_statement_position(int line, int column, int grid_row, int grid_column);
// Rewrites the "@" clause the scanner stands on with 0-based statement
// values; 0 (and nothing written) when either is negative.
int rewrite_coords(int row, int column);
// A new "@" position of the prompt of an ACCEPT statement.
int rewrite_prompt_position(int line, int column, int grid_row, int grid_column);
int delete_box_statement(int line, int column);
int rewrite_box_statement(int line, int column, int index);
// Moves every constant position inside a block of grid positions by
// (rows, columns), then writes the screen's text out and loads it again.
int move_block(int first_row, int first_column, int last_row, int last_column, int rows,
               int columns);
// Deletes the text between two (line, column) places; lines left empty go.
void delete_text_range(int line1, int column1, int line2, int column2);
// Moves the scanner past one clause (its keyword is the current token);
// false after "Error: Unknown clause".
bool skip_clause(uint32_t keyword);
// Leaves the scanner at the line where a new before-section statement
// goes (a "before" line is added when the screen has none).
int find_before_insert_point();
// The line where a new detail-section statement goes; a "detail" line is
// added first when the screen has none (not in a procedure).  -1 when
// the store cannot grow.
int find_detail_insert_point();
// The line find_before_insert_point leaves the scanner at.
int before_insert_line();
// Inserts a line before index `at` (the later screens move down by one);
// false when the store cannot grow.
bool insert_line(int at, const std::string& text);
// Room for n more lines; false after "Error: Memory is full".
bool grow_line_store(int n);
// The most lines the store may hold (tests set a smaller one).
void set_line_store_limit(std::size_t lines);

}  // namespace kor::korpaint
