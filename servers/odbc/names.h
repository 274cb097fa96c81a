// The two spellings of a name: the dictionary's, with '-' and '%', and
// SQL's, with '_' and '^'.
#pragma once

namespace kor::odbc {

// In place over at most 30 characters up to the NUL: '-' becomes '_',
// '%' becomes '^'.
void to_sql_name(char *name);
// In place over at most 30 characters up to the NUL: '_' becomes '-', '^'
// becomes '%', a backslash is dropped (the characters it frees become
// NUL), every other character stays.
void to_dict_name(char *name);

}  // namespace kor::odbc
