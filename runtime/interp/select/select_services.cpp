// The query objects' operations for the executor, and their installation.
#include "runtime/interp/select/select_services.h"

#include "runtime/interp/run/exit_hooks.h"
#include "runtime/interp/select/screen_query.h"
#include "runtime/interp/select/select.h"
#include "runtime/interp/select/sort_files.h"

namespace kor {

// Adapts the executor's service interface to the query functions of namespace kor, then installs
// that adapter. Queries arrive as untyped pointers and switches as integers; the methods cast them
// and pass the result straight back. The kor:: prefix is needed because the bare name would find
// the member itself.
int SelectServices::insert_in_select(uint32_t object) { return kor::insert_in_select(object); }

int SelectServices::update_in_select(uint32_t object, uint32_t fields, uint32_t mode) {
  return kor::update_in_select(object, fields, mode);
}

int SelectServices::delete_in_select(uint32_t object) { return kor::delete_in_select(object); }

// at_current goes through as a number, while toggle and filter shrink to true or false.
void SelectServices::sel_restart_at_current(void *query, int toggle, int at_current, int filter) {
  kor::sel_restart_at_current(static_cast<SelQuery *>(query), toggle != 0, at_current,
                              filter != 0);
}

int SelectServices::sel_restart(void *query, int rebuild, int reverse, int quiet) {
  return kor::sel_restart(static_cast<SelQuery *>(query), rebuild != 0, reverse != 0, quiet != 0);
}

uint32_t SelectServices::query_first_object(void *query) {
  return kor::query_first_object(static_cast<SelQuery *>(query));
}

void SelectServices::sel_close(void *query) { kor::sel_close(static_cast<SelQuery *>(query)); }

int32_t SelectServices::select_statement(uint32_t select, uint32_t detail, uint32_t before,
                                         uint32_t after) {
  return kor::select_statement(select, detail, before, after);
}

void SelectServices::push_sel_field(uint32_t entry, uint32_t subscript) {
  kor::push_sel_field(entry, subscript);
}

void SelectServices::push_aggr(uint32_t entry) { kor::push_aggr(entry); }

SelectServices& install_select_services() {
  install_data_services();
  // Static because set_exec_services is given its address, which must outlive this call.
  static SelectServices services;
  set_exec_services(&services);
  add_cleanup_hook(cleanup_program_queries, sel_close_all);
  // Lets free_file_handle close the sort file with the lowest use stamp when handles run out;
  // sort_file_reopen later opens it again at its saved position.
  join_sort_file_pool();
  return services;
}

}  // namespace kor
