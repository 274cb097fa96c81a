// INSERT, UPDATE and DELETE with the upkeep of the current screen's
// query, and the query's position status, reset and restart.
#include "runtime/interp/select/screen_query.h"

#include "runtime/data/objects/records.h"

namespace kor {

int insert_in_select(uint32_t object) { return insert_object(object, 0, nullptr) < 0 ? -1 : 0; }

int update_in_select(uint32_t object, uint32_t fields, uint32_t mode) {
  return update_object(object, mode, nullptr, fields) < 0 ? -1 : 0;
}

int delete_in_select(uint32_t object) { return delete_object(object) < 0 ? -1 : 0; }

int sel_status(SelQuery *) { return -2; }
void sel_reset(SelQuery *) {}
void sel_reposition(uint32_t, SelQuery *) {}
int sel_restart_at_current(SelQuery *, bool, int, bool) { return -1; }
void sel_reset_log(uint32_t, SelQuery *) {}
int screen_redisplay_rows() { return 1; }
int read_row_log(SelQuery&, int) { return 1; }

}  // namespace kor
