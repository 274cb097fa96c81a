// The executor's database statements supplied by the object layer: OPEN,
// CLOSE, CLOSE ALL, CLOSE ALL LOCAL, REMOVE, GET, POSITION, LOOKUP, INSERT, UPDATE,
// DELETE, UNLOCK, BEGIN WORK, COMMIT and ROLL_BACK, EXTRACT, SERIAL,
// INITIALISE, SAVE/PUSH, RESTORE/POP, AUDIT and the record assignment.  install_data_services
// makes them current and joins the object layer to the end of a run and
// to the callers that run out of file handles.
#pragma once
#include "runtime/interp/exec/exec_services.h"

namespace kor {

class DataServices : public ExecServices {
 public:
  int open_object(uint32_t object, uint32_t name_expr, int mode, uint32_t branch) override;
  int close_object(uint32_t object) override;
  int close_program_objects() override;
  int close_all_objects() override;
  int remove_object(uint32_t object) override;
  void position_statement(uint32_t access) override;
  int lookup(uint32_t access) override;
  int get_statement(uint32_t access, uint32_t branch, uint32_t list) override;
  int insert_in_select(uint32_t object) override;
  int update_in_select(uint32_t object, uint32_t fields, uint32_t mode) override;
  int delete_in_select(uint32_t object) override;
  void unlock_object(uint32_t object) override;
  void unlock_all_objects() override;
  void unlock_all_programs() override;
  int begin_transaction(uint32_t what, int flags) override;
  int commit_transaction() override;
  int rollback_transaction() override;
  int32_t extract_statement(uint32_t record) override;
  int serial_statement(uint32_t record, uint32_t branch, uint32_t list) override;
  void initialise_record(uint32_t object, uint32_t list) override;
  void save_record(uint32_t object, int flags) override;
  void restore_saved_record(uint32_t object, uint32_t list, int flags) override;
  void audit_on(uint32_t objects, uint32_t name_expr) override;
  void audit_off(uint32_t objects) override;
  void copy_fields(uint32_t left, uint32_t right) override;
};

// Installs the one DataServices instance; returns it.
DataServices& install_data_services();

}  // namespace kor
