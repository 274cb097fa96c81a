// The two spellings of a name: the dictionary's, with '-' and '%', and
// SQL's, with '_' and '^'.
#pragma once
#include <string>
#include <string_view>

namespace kor::odbc {

// In place over at most 30 characters up to the NUL: '-' becomes '_',
// '%' becomes '^'.
void to_sql_name(char *name);
// In place over at most 30 characters up to the NUL: '_' becomes '-', '^'
// becomes '%', a backslash is dropped (the characters it frees become
// NUL), every other character stays.
void to_dict_name(char *name);

// The SQL name of a column: the dictionary name (cut to 30 characters)
// through to_sql_name; for an array of more than one occurrence followed
// by "#" and the element number from 1, zero-filled to the digits of the
// occurrence count.
std::string column_sql_name(std::string_view dict_name, int occurs, int element);

}  // namespace kor::odbc
