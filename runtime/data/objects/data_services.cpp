// The object layer's statements for the executor, and its installation.
#include "runtime/data/objects/data_services.h"

#include "runtime/base/install/tempfile.h"
#include "runtime/data/objects/audit.h"
#include "runtime/data/objects/file_statements.h"
#include "runtime/data/objects/record_statements.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/interp/run/exit_hooks.h"
#include "runtime/interp/run/report_data.h"

namespace kor {

// The methods of this class turn calls of the executor into calls of the object layer. Most
// negative results are reduced to -1 and the others to 0, so a caller learns only whether the
// statement failed. The saved position is cleared before the open is tried, so it is gone even
// when the open fails.
int DataServices::open_object(uint32_t object, uint32_t name_expr, int mode, uint32_t branch) {
  object_info(object).saved_position.fill(0);
  return open_object_quiet(object, name_expr, mode, 0, branch != 0) < 0 ? -1 : 0;
}

int DataServices::close_object(uint32_t object) {
  // The kor:: is needed: inside the class the plain name means the method itself, which hides the
  // function of the object layer.
  return kor::close_object(object, 0) < 0 ? -1 : 0;
}

int DataServices::close_program_objects() {
  // The outcome of the closes is not passed on; the executor gets 0 in every case.
  kor::close_program_objects(0);
  return 0;
}

int DataServices::close_all_objects() { return kor::close_all_objects(0) < 0 ? -1 : 0; }

int DataServices::remove_object(uint32_t object) {
  return kor::remove_object(object) < 0 ? -1 : 0;
}

void DataServices::position_statement(uint32_t access) { kor::position_statement(access); }

int DataServices::get_statement(uint32_t access, uint32_t branch, uint32_t list) {
  // Handed on as it is, not reduced to 0 or -1, so the executor sees the exact value get_statement
  // gave.
  return kor::get_statement(access, branch, list);
}

int DataServices::lookup(uint32_t access) {
  movekeys(access);
  return lookup_object(access) < 0 ? -1 : 0;
}

// The query upkeep around the writes comes with the SELECT engine.
int DataServices::insert_in_select(uint32_t object) {
  return insert_object(object, 0, nullptr) < 0 ? -1 : 0;
}

int DataServices::update_in_select(uint32_t object, uint32_t fields, uint32_t mode) {
  // The order differs between the two sides: update_object takes the mode second and the field
  // list last.
  return update_object(object, mode, nullptr, fields) < 0 ? -1 : 0;
}

int DataServices::delete_in_select(uint32_t object) { return delete_object(object) < 0 ? -1 : 0; }

void DataServices::unlock_object(uint32_t object) { kor::unlock_object(object); }
void DataServices::unlock_all_objects() { kor::unlock_all_objects(); }
void DataServices::unlock_all_programs() { kor::unlock_all_programs(); }

int DataServices::begin_transaction(uint32_t what, int flags) {
  return kor::begin_transaction(what, flags) < 0 ? -1 : 0;
}

// Here the plain name would compile and call this method again without end, so the kor:: must
// stay.
int DataServices::commit_transaction() { return kor::commit_transaction() < 0 ? -1 : 0; }

int DataServices::rollback_transaction() { return kor::rollback_transaction() < 0 ? -1 : 0; }

int32_t DataServices::extract_statement(uint32_t record) { return kor::extract_statement(record); }

int DataServices::serial_statement(uint32_t record, uint32_t branch, uint32_t list) {
  return kor::serial_statement(record, branch, list);
}

void DataServices::initialise_record(uint32_t object, uint32_t list) {
  kor::initialise_record(object, list);
}

// Only the lowest bit counts: flags of 3 and 1 both pass 1, and 2 passes 0.
void DataServices::save_record(uint32_t object, int flags) { kor::save_record(object, flags & 1); }

void DataServices::restore_saved_record(uint32_t object, uint32_t list, int flags) {
  kor::restore_saved_record(object, list, flags);
}

void DataServices::audit_on(uint32_t objects, uint32_t name_expr) { kor::audit_on(objects, name_expr); }
void DataServices::audit_off(uint32_t objects) { kor::audit_off(objects); }
void DataServices::copy_fields(uint32_t left, uint32_t right) { kor::copy_fields(left, right); }

namespace {

// The 1 is what ObjectReportData passes for a terminating run; the CLOSE ALL statement passes 0.
void close_all_at_end() { kor::close_all_objects(1); }

// A program's tables freed: its objects are audited no more and their
// saved copies go.
void program_records_at_end() {
  ProgFrame *p = current_program();
  // audit_off uses the current program without a test of its own, so a missing or unloaded one has
  // to be turned away here.
  if (!p || !p->loaded()) return;
  // The 0 drops each registration whatever its count, so ONs left without an OFF do not outlive
  // the program's tables.
  kor::audit_off(0);
  for (uint32_t object : program_objects()) free_saved_records(object);
}

// What the fatal reports read of the objects, and their closing.
class ObjectReportData : public ReportData {
 public:
  bool in_transaction() override { return kor::in_transaction(); }
  int rollback_transaction() override { return kor::rollback_transaction(); }
  void close_all_objects(bool terminating) override { kor::close_all_objects(terminating ? 1 : 0); }
  void close_scroll_log_files() override {
    if (current_program() && current_program()->loaded()) close_program_log_files();
  }
  std::string file_name_override(uint32_t object, int) override {
    return kor::object_info(object).name_override;
  }
  bool version_suppressed(uint32_t object, int) override {
    return kor::object_info(object).obj_flags & of_no_version;
  }
};

}  // namespace

// The services and the report data are function statics, so the pointers registered here stay
// valid after the return, and each call gives back the same instance.
DataServices& install_data_services() {
  static DataServices services;
  set_exec_services(&services);
  set_release_handle_hook(release_object_handle);
  // Scroll logs and memory files draw their stamps from the one use counter, so a stamp from
  // either can be ordered against the other's; the higher one is the later.
  set_scroll_log_stamps([] { return ++object_state().use_counter; });
  set_memfile_stamps([] { return ++object_state().use_counter; });
  // The two hooks differ in scope: the end of the run closes the objects, while the end of a
  // program only drops its audits and saved records.
  add_cleanup_hook(cleanup_run_objects, close_all_at_end);
  add_cleanup_hook(cleanup_program, program_records_at_end);
  install_file_server();
  static ObjectReportData report_data;
  set_report_data(&report_data);
  return services;
}

}  // namespace kor
