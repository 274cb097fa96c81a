// Operands, the STRING statement and text items.
//
// An operand is 24 bits: with bit 23 clear a literal 0..0x7FFFFF, with it
// set the offset of an expression chain in the low 23 bits.  Each
// evaluator runs an expression, empties the evaluation stack and shapes
// the value its own way; literals are taken as they are.
#pragma once
#include <cstdint>

namespace kor {

// Rounded integer.  For an expression: negative gives 0 when bound >= 0,
// above a positive bound gives 0; bound -1 is unbounded.
int32_t operand_int(uint32_t operand, int32_t bound);
// Rounded to a whole number (no bound).
double operand_num(uint32_t operand);
// A count: an expression's value of 0 or less gives 1 (a literal 0 stays 0).
int32_t operand_count(uint32_t operand);
// A coordinate: an expression's value unrounded, below 1.0 gives 1.0.
double operand_coord(uint32_t operand);

// STRING: edit one alpha field element in place by the chain of edit
// entries (insert, overwrite, delete, append); never writes outside the
// element.
void string_edit(uint32_t field, uint32_t subscript, uint32_t edits, uint32_t object);

// The text of a translatable text item (1 to count-1): from the NLS file
// when it translates the item, else from the table.  *length receives the
// text's length when known (it is left alone for table texts of 256 bytes
// or more, whose length byte is 0).
const char *get_text_item(int number, int *length);

}  // namespace kor
