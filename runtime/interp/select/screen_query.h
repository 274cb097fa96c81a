// Keeping a screen's query in step with the program: INSERT, UPDATE and
// DELETE with the upkeep of the current screen's query and its sort file,
// the query's position status, its reset, the restart on the program's
// current record, scrolling back through the scroll log of delivered rows
// and the restart of that log.
#pragma once
#include <cstdint>

#include "runtime/interp/select/select.h"

namespace kor {

// INSERT (op 45): the insert's status (0 on success).  A FOR_UPDATE
// screen query with a sort file gets the screen's inserted-record mark.
int insert_in_select(uint32_t object);
// UPDATE (op 46): the update's status.  A sorted FOR_UPDATE screen query
// has its sort-file row rewritten, or deleted when it no longer qualifies.
int update_in_select(uint32_t object, uint32_t fields, uint32_t mode);
// DELETE (op 47): the delete's status.  The screen query's scroll-log
// entry is blanked, or its sort-file row deleted.
int delete_in_select(uint32_t object);

// The screen frame flag set by an INSERT into a sorted FOR_UPDATE screen query.
inline constexpr uint32_t SF_INSERTED_RECORD = 0x0004;

// -1 before the first row, 1 after the last, -2 no current row, 0 on a row.
int sel_status(SelQuery *q);
// No current row; the scroll log starts again; the next read starts from
// the program's current record (or the sort file is started on its key).
void sel_reset(SelQuery *q);
// Puts the object back on the record of the query's last logged row.
void sel_reposition(uint32_t object, SelQuery *q);
// Puts the query on the program's current record (toggle: reverses it)
// and fetches that row into the program; with filter, rows the data
// grid's filters hide are passed over.  0, or -1.
int sel_restart_at_current(SelQuery *q, bool toggle, int at_current, bool filter);
// Starts the object's scroll log (none: the query's) again from the
// object's current record.
void sel_reset_log(uint32_t object, SelQuery *q);
// Clears the inserted-record mark, restarts the current screen's query
// with its sort file rebuilt and redisplays the screen; 1.
int screen_redisplay_rows();

// A row from the query's scroll log, in sel_get's directions: 0 with the
// row, -1 before the first entry (status 10004) or a failed re-read with
// its status, 1 past the last entry.
int read_row_log(SelQuery& q, int direction);

}  // namespace kor
