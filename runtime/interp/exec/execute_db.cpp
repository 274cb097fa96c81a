// The executor's database and record statements, and the one error rule
// that OPEN, CLOSE, GET/LOOKUP, INSERT, UPDATE, DELETE and the
// transaction statements share: success jumps past the ON ERROR branch,
// a failure runs the branch when its status list takes the status, else
// the I/O error report ends the run.
#include <cerrno>

#include "runtime/base/messages/fatal.h"

#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/exec_services.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/field_cache.h"
#include "runtime/interp/exec/hot_path.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/exec/operands.h"

namespace kor {

namespace rc = oprec;
using namespace exec;

// With no flag_on_error in the table header, or with an empty list, the answer is 1 at once, so a
// plain ON ERROR branch takes whatever failure it gets. Otherwise the answer is 1 only when some
// entry of the list evaluates to the current status.
int on_error_match(uint32_t list) {
  const ot::Table& t = table();
  if (!(t.head(ot::header::flags) & ot::header::flag_on_error) || list == 0) return 1;
  int status = file_error_word();
  // errno stands in only while the file error word is 0; a status left in that word wins over it.
  if (status == 0) status = errno;
  int match = 0;
  t.walk(list, rc::error_code::size, rc::error_code::next, [&](const ot::Rec& e) {
    // After a match the walk goes on, but match is tested first so that the code operands of later
    // entries are not evaluated. With entries 100, 121, 130 and status 121 the third operand is
    // left alone.
    if (!match && operand_int(e.get(rc::error_code::code), -1) == status) match = 1;
  });
  return match;
}

namespace {

// How a failed statement is reported.
struct Failure {
  const char *name;     // statement word of the report
  uint32_t object;      // object_desc, 0 for none
  int status;           // passed to the report
  int show_key;
  bool log_full = false;  // INSERT, UPDATE, DELETE: 121 is always reported
};

// The error rule for a statement that answered status.
Outcome outcome(const ot::Rec& r, int status, const Failure& f, ot::Field list) {
  // Zero here means the statement has no branch at all: success simply goes on from this record,
  // and a failure is reported without asking on_error_match.
  uint32_t branch = r.get(rc::op_owner::success);
  if (status == 0) return go_on(branch ? branch : r.offset());
  // on_error_match comes last because it evaluates operands; it runs only when there is a branch
  // and the 121 rule has not settled the matter.
  bool reported = branch == 0 || (f.log_full && file_error_word() == 121) ||
                  !on_error_match(r.get(list));
  if (reported) io_error_report(f.name, f.object, f.status, f.show_key);
  return go_on(r.offset());  // into the ON ERROR branch
}

Outcome open_statement(const ot::Rec& r) {
  exec_state().io_statement = nullptr;
  ot::Rec d = table().rec(r.get(rc::op_first), ot::open_desc::size);
  if (!d) optab_error_abort();
  uint32_t object = d.get(ot::open_desc::object);
  int status = exec_services().open_object(object, d.get(ot::open_desc::file_name),
                                           static_cast<int>(d.get(ot::open_desc::flags)),
                                           r.get(rc::op_owner::success));
  // The report gets a fixed -1, while the status from open_object still decides between success
  // and failure.
  return outcome(r, status, {"OPEN", object, -1, 0}, rc::op_owner::list1);
}

Outcome close_statement(const ot::Rec& r) {
  exec_state().io_statement = "CLOSE";
  ExecServices& svc = exec_services();
  uint32_t object = r.get(rc::op_first), flags = r.get(rc::op_flags);
  if (!object) {
    int status = (flags & 2) ? svc.close_program_objects() : svc.close_all_objects();
    return outcome(r, status, {"CLOSE", 0, status, 0}, rc::op_owner::list1);
  }
  int status = svc.close_object(object);
  // The object is closed before it is removed, and the removal's answer replaces the close's, so
  // that answer alone chooses the branch and is the one reported.
  if (flags & 1) {
    status = svc.remove_object(object);
    return outcome(r, status, {"REMOVE", object, status, 0}, rc::op_owner::list1);
  }
  return outcome(r, status, {"CLOSE", object, status, 0}, rc::op_owner::list1);
}

Outcome get_statement(const ot::Rec& r) {
  exec_state().io_statement = "GET";
  // A copy of the decoded operands, so the object, branch and list used after the service call are
  // those read before it.
  const FieldCache::Get g = get_at(field_cache(), r.offset());
  ExecServices& svc = exec_services();
  if (g.lookup) {
    int status = svc.lookup(g.access);
    // A LOOKUP that fails without a branch goes on quietly, unlike the shared rule, under which a
    // missing branch means a report. This test must stay ahead of outcome.
    if (status != 0 && g.branch == 0) return go_on(r.offset());
    return outcome(r, status, {"LOOKUP", g.object, -1, 1}, rc::op_owner::list1);
  }
  // GET gives its branch and list to the service and does not pass through outcome. Only an answer
  // of 0 with a branch jumps; anything else goes on from this record.
  if (svc.get_statement(g.access, g.branch, g.list) == 0 && g.branch) return go_on(g.branch);
  return go_on(r.offset());
}

Outcome write_statement(const ot::Rec& r) {
  ExecServices& svc = exec_services();
  uint32_t object = r.get(rc::op_first);
  int code = r.bytes()[3];
  const char *name = code == rc::INSERT ? "INSERT" : code == rc::UPDATE ? "UPDATE" : "DELETE";
  exec_state().io_statement = name;
  int status;
  if (code == rc::INSERT) status = svc.insert_in_select(object);
  else if (code == rc::UPDATE)
    status = svc.update_in_select(object, r.get(rc::op_third), 0x10000 | r.get(rc::op_flags));
  else status = svc.delete_in_select(object);
  Failure f{name, object, status, 1, true};
  return outcome(r, status, f, code == rc::UPDATE ? rc::op_owner::list2 : rc::op_owner::list1);
}

Outcome transaction_statement(const ot::Rec& r) {
  ExecServices& svc = exec_services();
  int status;
  const char *name;
  switch (r.bytes()[3]) {
    case rc::BEGIN_TRANS:
      name = "BEGIN TRANS";
      status = svc.begin_transaction(r.get(rc::op_first), static_cast<int>(r.get(rc::op_flags)));
      break;
    case rc::COMMIT_TRANS: name = "COMMIT TRANS"; status = svc.commit_transaction(); break;
    // Any opcode but BEGIN_TRANS and COMMIT_TRANS rolls back, and op_database sends every opcode
    // it does not name here, so a new database opcode needs a case of its own.
    default: name = "ROLLBACK TRANS"; status = svc.rollback_transaction(); break;
  }
  return outcome(r, status, {name, 0, status, 0}, rc::op_owner::list1);
}

}  // namespace

namespace exec {

Outcome op_database(const ot::Rec& r) {
  switch (r.bytes()[3]) {
    case rc::OPEN: return open_statement(r);
    case rc::CLOSE: return close_statement(r);
    case rc::GET: return get_statement(r);
    case rc::INSERT: case rc::UPDATE: case rc::DELETE: return write_statement(r);
    default: return transaction_statement(r);
  }
}

Outcome op_record_statement(const ot::Rec& r) {
  ExecServices& svc = exec_services();
  ExecState& st = exec_state();
  int code = r.bytes()[3];
  uint32_t first = r.get(rc::op_first);
  if (code == rc::AGGREGATE) {  // 7 bytes: its entry only
    svc.push_aggr(first);
    return go_on(r.offset());
  }
  // These words lie past the end of the short AGGREGATE record, so they are read only after it has
  // returned.
  uint32_t second = r.get(rc::op_second);
  int flags = static_cast<int>(r.get(rc::op_flags));
  switch (code) {
    case rc::POSITION:
      st.io_statement = "POSITION";
      svc.position_statement(first);
      break;
    case rc::UNLOCK:
      st.io_statement = "UNLOCK";
      if (first) svc.unlock_object(first);
      else if (flags & 2) svc.unlock_all_objects();
      else svc.unlock_all_programs();
      break;
    case rc::EXTRACT: {
      st.io_statement = "EXTRACT";
      int32_t result = svc.extract_statement(first);
      // A nonzero result ends the run of this operation list and is handed up to the caller; 0
      // goes on from this record.
      if (result != 0) return end_with(result);
      break;
    }
    case rc::SERIAL:
      st.io_statement = "SERIAL";
      // Here the second operand is the success branch, taken when the service answers 0.
      if (svc.serial_statement(first, second, r.get(rc::op_third)) == 0 && second)
        return go_on(second);
      break;
    case rc::INITIALISE: svc.initialise_record(first, second); break;
    case rc::PUSH: svc.save_record(first, flags); break;
    case rc::POP: svc.restore_saved_record(first, second, flags); break;
    case rc::AUDIT:
      if (flags == 0) svc.audit_on(first, second);
      else svc.audit_off(first);
      break;
    case rc::OBJECT_COPY: svc.copy_fields(first, second); break;
    case rc::SELECT: {
      st.io_statement = "SELECT";
      int32_t result = svc.select_statement(first, second, r.get(rc::op_third), r.get(rc::op_fourth));
      if (result != 0) return end_with(result);
      break;
    }
    case rc::RESELECT:
      st.io_statement = "RESELECT";
      if (ScreenFrame *top = screen_top(); top && top->query) svc.sel_restart(top->query, 1, 0, 0);
      break;
    default: svc.push_sel_field(second, r.get(rc::op_third)); break;
  }
  return go_on(r.offset());
}

}  // namespace exec

}  // namespace kor
