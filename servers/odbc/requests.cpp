// The request loop: one request at a time, each answered with one final
// reply (status, detail, data), the statement list kept between them.
#include "servers/odbc/requests.h"

#include <cerrno>
#include <cstring>
#include <list>
#include <new>

#include "runtime/base/messages/messages.h"
#include "servers/odbc/catalog/catalog.h"
#include "servers/odbc/channel.h"
#include "servers/odbc/guard.h"
#include "servers/odbc/messages.h"
#include "servers/odbc/query.h"
#include "servers/odbc/trace.h"

namespace kor::odbc {

namespace {

// Answers each request read from the channel with one final reply. serve_requests reads a frame,
// handle picks the handler by code, and the handler fills in a reply that the loop then sends.
// Handlers reach their statement through find_statement, which keeps the last one found in
// loop.current. A statement's state then decides who serves it: 0 the query engine, a positive
// value the catalog, a negative one nobody. The list's nodes never move, so the raw pointers in
// loop stay valid until drop_request erases their statement.
struct loop_state {
  std::list<statement> statements;  // newest first
  statement *current = nullptr;
  statement *catalog = nullptr;     // the one that ran the last catalog request
  int next_id = 1;
  bool disconnected = false;
};
loop_state loop;

// The reply being built.
struct reply {
  int status = 0;
  int detail = 0;
  const char *text = nullptr;  // the data of a failure, as text
  const unsigned char *data = nullptr;  // the data of a success
  int length = 0;
};

// The code is the index: 2 gives "Disconnect" and 18 "Type Info". The two leading nulls only fill
// places 0 and 1, which the range test keeps out.
const char *request_name(int code) {
  static const char *const names[] = {
      nullptr, nullptr, "Disconnect", "New Statement", "Close", "Drop statement",
      "Prepare", "Execute", "Fetch", "Get Col Info", "Tables", "Unsupported", "Columns",
      "Unsupported", "Spec Columns", "Statistics", "Primary keys", "Foreign keys", "Type Info",
  };
  if (code >= RQ_DISCONNECT && code <= RQ_TYPE_INFO) return names[code];
  return "Unsupported";
}

// The statement of a request, made current; failing reply otherwise.
statement *named_statement(int id, reply& r) {
  if (find_statement(id) == 0) return loop.current;
  r.status = -1;
  return nullptr;
}

void new_statement(reply& r) {
  try {
    loop.statements.emplace_front();
  } catch (const std::bad_alloc&) {
    // A zero errno would read as success in the reply, so -1 takes its place.
    r.status = errno ? errno : -1;
    return;
  }
  statement& s = loop.statements.front();
  s.id = int16_t(loop.next_id++);
  r.detail = s.id;
}

// Ends what the statement holds open; it has no result afterwards.
void close_statement(statement& s) {
  if (s.state == 0) close_query(s);
  s.state = -1;
  // With no current statement, the next request must search the list, and that search loads the
  // statement's program again.
  loop.current = nullptr;
}

// No reply is passed in, so closing an unknown id is still answered with status 0.
void close_request(int id) {
  if (find_statement(id) == 0) close_statement(*loop.current);
}

void drop_request(int id) {
  if (find_statement(id) != 0) return;
  // The pointer is saved first because close_statement clears loop.current.
  statement *s = loop.current;
  close_statement(*s);
  free_query_program(*s);
  if (loop.catalog == s) {
    loop.catalog = nullptr;
    forget_catalog();
  }
  loop.statements.remove_if([s](const statement& t) { return &t == s; });
}

void execute_request(int id, reply& r) {
  statement *s = named_statement(id, r);
  if (!s) {
    r.text = get_msg(MSG_LOST_STATEMENT);
    return;
  }
  // An execute discards the catalog rows whichever statement made them. If statement 3 ran Tables
  // and statement 4 then executes, the next fetch on 3 gets end of rows.
  loop.catalog = nullptr;
  forget_catalog();
  int length = frame_word(3);
  // Failure is assumed from here on, so the early returns need not set it; only a successful
  // execute_query puts 0 back.
  r.status = -1;
  if (length == 0) {
    r.text = get_msg(MSG_NO_STATEMENT);
    return;
  }
  try {
    s->text.assign(reinterpret_cast<const char *>(frame_data()), size_t(length));
  } catch (const std::bad_alloc&) {
    r.status = errno ? errno : -1;
    r.text = get_msg(MSG_NO_MEMORY);
    return;
  }
  // Set before the compile, so after a failed execute the statement still counts as a query and
  // Close still calls close_query.
  s->state = 0;
  trace_unflushed("query='%s'\n", s->text.c_str());
  // Otherwise a message left by an earlier request could be sent as the reason for this failure.
  clear_error_text();
  int columns = execute_query(*s);
  if (columns < 0) {
    trace("start query status=%d %s\n", r.status, error_text());
    if (*error_text()) r.text = error_text();
    return;
  }
  r.status = 0;
  r.detail = columns;
  loop.current = s;
}

void fetch_request(int id, reply& r) {
  statement *s = named_statement(id, r);
  if (!s) return;
  if (s->state != 0) {
    // A catalog set gives rows to the statement that made it only; a
    // statement without a result has none.
    int length = s->state > 0 && s == loop.catalog ? catalog_row(frame_data()) : -1;
    if (length < 0) {
      r.status = -1;
      r.detail = kEndOfRows;
      return;
    }
    r.data = frame_data();
    r.length = length;
    return;
  }
  r.status = fetch_query_row(*s, r.detail, r.data, r.length);
  if (r.status != 0 && *error_text()) r.text = error_text();
}

// A query's description frames go out during the call, ahead of the final reply. A statement
// without a result gets the final reply alone, with status 0.
void column_info_request(int id, reply& r) {
  statement *s = named_statement(id, r);
  if (s && s->state == 0) describe_query_columns(*s);
  else if (s && s->state > 0) describe_catalog_columns(s->state);
}

void catalog_set_request(int code, int id, reply& r) {
  statement *s = named_statement(id, r);
  if (!s) return;
  // This must come before the state is overwritten: close_statement calls close_query only for
  // state 0, so the query would stay open.
  if (s->state == 0) close_query(*s);
  loop.catalog = s;
  r.detail = catalog_request(code, frame_data(), frame_word(3));
  s->state = int16_t(code);
}

void handle(int code, int id, reply& r) {
  switch (code) {
    // The flag is tested only at the top of the loop, so Disconnect still gets its reply.
    case RQ_DISCONNECT: loop.disconnected = true; break;
    case RQ_NEW_STATEMENT: new_statement(r); break;
    case RQ_CLOSE: close_request(id); break;
    case RQ_DROP: drop_request(id); break;
    // Answered with status 0 and no other effect; the SQL text is taken from the Execute frame.
    case RQ_PREPARE: break;
    case RQ_EXECUTE: execute_request(id, r); break;
    case RQ_FETCH: fetch_request(id, r); break;
    case RQ_COL_INFO: column_info_request(id, r); break;
    case RQ_TABLES:
    case RQ_COLUMNS:
    case RQ_SPECIAL_COLUMNS:
    case RQ_STATISTICS:
    case RQ_PRIMARY_KEYS:
    case RQ_FOREIGN_KEYS:
    case RQ_TYPE_INFO: catalog_set_request(code, id, r); break;
    default: r.status = -1; break;  // 11, 13 and every other code
  }
}

}  // namespace

int find_statement(int id) {
  // The short way loads no program; it relies on the search below having done so when the
  // statement became current.
  if (loop.current && loop.current->id == id) return 0;
  loop.current = nullptr;
  for (statement& s : loop.statements) {
    if (s.id == id) {
      loop.current = &s;
      load_statement_program(&s);
      return 0;
    }
  }
  return -1;
}

statement *current_statement() { return loop.current; }

bool serve_requests() {
  trace("Starting ODBC server mode\n");
  bool failed = false;
  while (!loop.disconnected) {
    if (read_head() != 0) {
      failed = true;
      break;
    }
    int code = frame_word(1), id = frame_word(2);
    trace("Operation = %s (%d), Stat ID=%d\n", request_name(code), code, id);
    reply r;
    handle(code, id, r);
    trace("op=%d,st=%d/%d\n", code, r.status, r.detail);
    // Text takes precedence over data and is sent without its terminating null.
    if (r.text) put_frame(r.status, r.detail, r.text, int(std::strlen(r.text)));
    else put_frame(r.status, r.detail, r.data, r.length);
    send_frame();
  }
  trace("Server loop terminated (connected=%d)\n", failed ? 1 : 0);
  return !failed;
}

}  // namespace kor::odbc
