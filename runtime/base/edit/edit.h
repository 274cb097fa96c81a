// Showing values: by type letter and type word (edit_value, edit_fld) and
// through a picture's normalised mask (edit_mask, edit_date_mask); and
// reading the numbers users type (parse_number).
//
// Every formatter writes at most cap characters into out (no NUL is added)
// and answers the count written.  A value that cannot be shown becomes '?'
// characters or exponent form; formatting never fails.
#pragma once
#include <cstddef>
#include <string_view>

#include "runtime/base/values/type_word.h"

namespace kor {

// One-shot flags: error and plain_point are cleared by the next
// formatting call, debit by the next parse_number.
struct EditFlags {
  bool error = false;        // show the next value as '?' characters
  bool plain_point = false;  // the decimal point is '.' whatever the setting
  bool debit = false;        // the field's picture uses DR (parse_number)
};
EditFlags& edit_flags();

// A value by its type letter: value points at a double for numbers and
// at the characters of an alpha value ('A', 'S', 'X'), of which count are
// given.  For alpha the type word is the width.
std::size_t edit_value(char *out, std::size_t cap, const void *value, type_word tw, char letter,
                       std::size_t count);
// A field in its storage format (alpha fields: the type word is their
// length).
std::size_t edit_fld(char *out, std::size_t cap, const void *field, type_word tw, char letter);

// A number, date or time through a picture's mask (tw: the picture's type
// word).  Masks holding date or time elements go to edit_date_mask.
std::size_t edit_mask(char *out, std::size_t cap, const double *value, type_word tw,
                      std::string_view mask, char letter);
std::size_t edit_num_mask(char *out, std::size_t cap, const double *value, type_word tw,
                          std::string_view mask);
std::size_t edit_date_mask(char *out, std::size_t cap, const double *value, std::string_view mask,
                           char letter);

// Read a typed number: 0 with the value and the type word
// 0x4000 | integer digits << 5 | decimal places (| 0x400 when negative),
// or -1 for a text that is not a number.
int parse_number(std::string_view text, double *value, type_word *tw);

}  // namespace kor
