// DISPLAY and PRINT: the statement compiler, the value of a displayed or
// printed item, and the hooks through which the field-entry compiler
// takes part (DATA-GRID conversion) and the dictionary gives titles.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/base/values/type_word.h"

namespace kor {

// The value of an item: its chain and type, as DISPLAY, PRINT and the
// message items store them.
struct ItemValue {
  std::uint32_t chain = 0;   // the expression
  std::uint32_t field = 0;   // field_desc when the value is one plain field
  type_word type = 0;        // the field's, the computed numeric type, or 0 for alpha
  char letter = 'N';
  bool alpha = false;
};

// The value expression of an item on a level of its own.  A plain alpha
// literal becomes a translatable text of text_kind.  0, or -1 after an
// error (the statement has been skipped).
int compile_item_value(ItemValue& v, char text_kind);

// The type word of a numeric expression that is no plain field.
type_word computed_numeric_type(int int_digits, int decimals);

// The picture BLANK-WHEN-ZERO (blank_all) or BLANK-DECIMALS-WHEN-ZERO
// makes for a numeric type.
std::string blank_zero_picture(type_word t, bool blank_all);

// PICTURE of an item (the word read): the picture's operand at
// picture_operand, the type it gives in *type, the width in *width, and
// in *debit whether a numeric picture carries the DR sign.
// Numeric pictures are saved as text; a mismatch with the value is 46.
// 0, or -1 after an error.
int item_picture(const ItemValue& v, unsigned char *picture_operand, type_word *type, int *width,
                 bool *debit = nullptr);

// Offered each DISPLAY element of a DATA-GRID screen: 0 when it emitted a
// display-only field entry in the element's place (no op 26 is made), -1
// to decline.  The field-entry compiler installs it; unset, every element
// is declined.
extern std::function<int(const unsigned char *element)> display_to_accept;


}  // namespace kor

namespace kor {

// An alpha expression on a level of its own whose plain literal becomes a
// translatable text of text_kind (0: stays a literal): its chain, or 0 after an error (a
// numeric value gives numeric_error).
std::uint32_t compile_text_chain(char text_kind, int numeric_error);

// A chain of one translatable literal holding the text.
std::uint32_t text_literal_chain(const std::string& text, char text_kind);

}  // namespace kor
