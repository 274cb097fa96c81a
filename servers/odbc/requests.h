// The request loop of the ODBC server and its statement list.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/interp/frames/prog_frame.h"

namespace kor::odbc {

// One statement of the connection, from New Statement to Drop.
struct statement {
  int16_t id = 0;
  // -1 no result (new or closed), 0 an SQL query, 10..18 the catalog
  // request that made its result set.
  int16_t state = -1;
  std::string text;  // the statement's text, as the last Execute gave it
  // The compiled query: its program (operations table, object info,
  // frame), its select record and the open query, if any.
  std::unique_ptr<ProgFrame> program;
  uint32_t select = 0;
  SelQuery *query = nullptr;
};

// Serves requests until Disconnect (true) or a channel failure (false).
bool serve_requests();

// Makes the statement with the id current: 0, or -1 (no current one).
int find_statement(int id);
// The current statement, or null.
statement *current_statement();

}  // namespace kor::odbc
