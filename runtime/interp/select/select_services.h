// The executor's SELECT operations supplied by the query objects, on top
// of the object layer's statements.  install_select_services makes them
// current and closes a program's queries when the program goes.
#pragma once
#include "runtime/data/objects/data_services.h"

namespace kor {

class SelectServices : public DataServices {
 public:
  int insert_in_select(uint32_t object) override;
  int update_in_select(uint32_t object, uint32_t fields, uint32_t mode) override;
  int delete_in_select(uint32_t object) override;
  int sel_restart(void *query, int rebuild, int reverse, int quiet) override;
  void sel_restart_at_current(void *query, int toggle, int at_current, int filter) override;
  uint32_t query_first_object(void *query) override;
  void sel_close(void *query) override;
  int32_t select_statement(uint32_t select, uint32_t detail, uint32_t before,
                           uint32_t after) override;
  void push_sel_field(uint32_t entry, uint32_t subscript) override;
  void push_aggr(uint32_t entry) override;
};

// Installs the object layer and the one SelectServices instance; returns it.
SelectServices& install_select_services();

}  // namespace kor
