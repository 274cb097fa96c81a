// A SELECT statement compiled from a text while a program runs (the ODBC
// server's queries): the compiler's lexer reads the text, the query
// compiler makes the select record, the objects' fields are entered, and
// the result is an operations table in memory that the runtime can load.
// Errors go to the run-time hook table's error hook, which must be set.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kor {

// Operations and data of a compile made while a program runs, together.
inline constexpr std::size_t kQueryAreaMax = 65500;

struct CompiledQuery {
  std::vector<unsigned char> ops;   // block 1: header, records, operations
  std::vector<unsigned char> data;  // block 2: the data area
  std::uint32_t select = 0;         // the query's select_record
};

// 0, or -1 when the text is no SELECT (no error is reported then).
int compile_query_text(const std::string& text, CompiledQuery& out);

}  // namespace kor
