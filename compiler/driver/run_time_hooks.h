// What a program that compiles queries while it runs (the ODBC server)
// puts in place of the compiler's own ways: where errors go and how much
// room a compile may take.  korcmp and the other hosts set nothing, and
// the compiler then behaves as it always does.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "compiler/expressions/expr.h"

namespace kor {

struct RunTimeCompileHooks {
  // Takes every error and fatal error (its text and argument) and does
  // not return; warnings and information are dropped while it is set.
  std::function<void(const std::string& text, const std::string& arg)> error;
  // Whether the user may read the dictionary table of this name (unset:
  // every table); a refused table is error 133.
  std::function<bool(const std::string& table)> table_allowed;
  // A table no dictionary holds is this error, with the table's name
  // (unset: error 15 "Object not defined in dictionary").
  const char *undefined_table = nullptr;
  // The name after a FROM entry's table: 0 when it is the list's next
  // table, else the alias, made an object of its own from the table's
  // dictionary record (errors go to the error hook).  Unset: no aliases.
  std::function<std::uint32_t(const std::string& table, const std::string& alias)> table_alias;
  // A select-list item that is an expression without a name: the field
  // that takes its value (a new column made from the expression's type).
  // Unset: the item must be written "field = expression".
  std::function<std::uint32_t(const ExprType& type)> calculated_column;
  // Every field of a whole record becomes a column of its own, in the
  // order of the select list and the records.
  bool keep_select_order = false;
  // Operations and data together may take no more than this many bytes
  // (0: the areas' own sizes).
  std::size_t area_limit = 0;
};

RunTimeCompileHooks& run_time_compile_hooks();

}  // namespace kor
