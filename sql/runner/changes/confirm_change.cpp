// Before a data-changing enquiry opens anything: the user's security
// level, then on the screen the warning naming what will change and the
// Yes/No question with No preselected.
#include <string>

#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/dialogs.h"
#include "sql/runner/changes/changes_internal.h"
#include "sql/runner/changes/data_changes.h"
#include "sql/runner/run/message_window.h"
#include "sql/runner/run/prog_exit.h"
#include "sql/runner/run/sql_messages.h"
#include "sql/runner/run/sql_state.h"

namespace kor::sql {

namespace {

constexpr int kChangeLevel = 9;
constexpr int kMsgNeedLevel9 = 21005;
constexpr int kMsgUpdateSome = 21022, kMsgUpdateAll = 21023, kMsgDeleteSome = 21024,
              kMsgDeleteAll = 21025, kMsgInsertInto = 21026, kMsgWarning = 21027,
              kMsgObject = 21028, kMsgContinue = 21029, kMsgConfirmTitle = 21030,
              kMsgAborted = 21031;
constexpr int kYes = 0, kNo = 1;

int operation_text(const query_header *q) {
  if (q->h_flags & H_INSERT) return kMsgInsertInto;
  if (q->h_flags & H_UPDATE) return q->h_where ? kMsgUpdateSome : kMsgUpdateAll;
  return q->h_where ? kMsgDeleteSome : kMsgDeleteAll;
}

// "WARNING: this will <operation> object <name>."
std::string warning_text(const query_header *q) {
  const query_object *o = (q->h_flags & H_INSERT) ? q->h_into_objects : changed_object(q);
  return std::string(get_msg(kMsgWarning)) + " " + get_msg(operation_text(q)) + " " +
         get_msg(kMsgObject) + " " + (o && o->o_name ? o->o_name : "") + ".";
}

bool confirmed(const query_header *q) {
  sql_output("\n\n");
  screen().message_box(get_msg(MSG_SQL_TITLE), warning_text(q).c_str());
  return yes_no_box(get_msg(kMsgConfirmTitle), kNo, get_msg(kMsgContinue)) == kYes;
}

}  // namespace

void check_data_change(query_header *q) {
  if (!changes_data(q)) return;
  SqlRun& r = sql_run();
  r.data_manipulation = true;
  if (user_profile().security_level < kChangeLevel) {
    sql_message(get_msg(kMsgNeedLevel9));
    prog_exit(-1);
  }
  const SqlOptions& o = r.options;
  // a check changes nothing: there is nothing to confirm
  if (!has_message_window(o) || !sql_window_active() || o.batch || o.check_only) return;
  if (confirmed(q)) return;
  sql_message(get_msg(kMsgAborted));
  prog_exit(-1);
}

}  // namespace kor::sql
