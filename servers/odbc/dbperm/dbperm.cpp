// The permission decision: the table opened once per process, the four
// lists of entries cached with the user and database they belong to, and
// the rule that asks them in order.  A table that exists but cannot be
// defined, opened or read refuses everything from then on; the busy mark
// of an open under way refuses too.
#include <cstring>

#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "servers/odbc/dbperm/dbperm.h"
#include "servers/odbc/dbperm/dbperm_internal.h"

namespace kor::odbc {

namespace {

constexpr int kDefineMessage = 21133;  // "Internal error defining"
constexpr int kGrant = 0, kRefuse = -1, kUndecided = 1;
constexpr const char *kEvery = "*";

// The entries of one (user, database) pair in key-1 order.
struct perm_list {
  bool loaded = false;
  std::string user, database;
  std::vector<std::pair<std::string, char>> entries;  // object name, record type
};

enum class table_state { unknown, busy, open, absent, damaged };

struct perm_state {
  table_state state = table_state::unknown;
  int handle = -1;
  perm_list lists[4];  // (user, db), (user, *), (*, db), (*, *)
  std::string damage;
};

perm_state& perms() {
  static perm_state s;
  return s;
}

void show_on_message_line(const std::string& text) {
  screen().display_message_fmt("%s", text.c_str());
  screen().flush_message_line();
}

dbperm_report reporter = show_on_message_line;

std::string cut(const std::string& s, size_t n) { return s.substr(0, n); }

// The table refuses everything from now on, after its one message.
int damaged(const std::string& text) {
  perm_state& s = perms();
  if (s.handle >= 0) {
    const dbperm_definition *t = dbperm_table();
    if (t) file_call(op_close, 0, s.handle, nullptr, 0, t->keys->data(), 0, *t->segment);
    s.handle = -1;
  }
  s.state = table_state::damaged;
  s.damage = text;
  reporter(text);
  return -1;
}

int call(int op, uint32_t mode, void *record, int key_no) {
  const dbperm_definition *t = dbperm_table();
  return file_call(op, mode, perms().handle, record, t->record_length, t->keys->data(), key_no,
                   *t->segment);
}

// Loads the list of a pair: positioned at the first record not below the
// pair on key 1, read while both names match.  False on a read error.
bool load_list(perm_list& list, const std::string& user, const std::string& database) {
  list = perm_list();
  list.user = user;
  list.database = database;
  std::vector<unsigned char> rec(size_t(dbperm_table()->record_length), 0);
  dbperm_entry key{user, database, '\0', ""};
  put_dbperm_entry(rec.data(), key);
  std::memset(rec.data() + 2 * kDbpermNameLength, 0, rec.size() - 2 * kDbpermNameLength);
  if (call(op_start, 0, rec.data(), 1) != 0) {
    if (iserrno != st_end_of_file && iserrno != st_not_found) return false;
    list.loaded = true;
    return true;
  }
  for (;;) {
    if (call(op_read, mode_next, rec.data(), 1) != 0) break;
    dbperm_entry e = get_dbperm_entry(rec.data());
    if (e.user != user || e.database != database) {
      list.loaded = true;
      return true;
    }
    list.entries.emplace_back(e.object, e.type);
  }
  list.loaded = iserrno == st_end_of_file;
  return list.loaded;
}

// The list of a pair, loaded when it belongs to another pair; -1 after a
// read error (the table is then damaged).
int list_for(int n, const std::string& user, const std::string& database) {
  perm_list& l = perms().lists[n];
  if (l.loaded && l.user == user && l.database == database) return 0;
  if (load_list(l, user, database)) return 0;
  l = perm_list();
  return damaged(io_error_text(-1));
}

int answer_of(char type, int answer) {
  if (type == 'G' || type == 'g') return kGrant;
  if (type == 'D' || type == 'd') return kRefuse;
  return answer;
}

// A list's answer for a table: an exact name decides at once, else the
// longest prefix ending in '*' that begins the table's name.
int ask(const perm_list& l, const std::string& table) {
  int answer = kUndecided;
  long longest = -1;
  for (const auto& [object, type] : l.entries) {
    if (object == table) return answer_of(type, answer);
    if (object.empty() || object.back() != '*') continue;
    std::string prefix = object.substr(0, object.size() - 1);
    if (table.compare(0, prefix.size(), prefix) != 0 || long(prefix.size()) <= longest) continue;
    longest = long(prefix.size());
    answer = answer_of(type, answer);
  }
  return answer;
}

// Whether the open file is the table's: its record length and indexes.
bool shaped_as_table() {
  stat_record st{};
  if (call(op_stat, 0, &st, 0) != 0) return false;
  if (st.record_length == dbperm_table()->record_length &&
      st.n_indexes == int(dbperm_table()->keys->size()))
    return true;
  iserrno = st_bad_definition;
  return false;
}

}  // namespace

int open_dbperm() {
  perm_state& s = perms();
  switch (s.state) {
    case table_state::open: return 0;
    case table_state::absent: return 1;
    case table_state::busy:
    case table_state::damaged: return -1;
    case table_state::unknown: break;
  }
  s.state = table_state::busy;
  std::string path = dbperm_path();
  const dbperm_definition *t = dbperm_table();
  if (!t) return damaged(std::string(get_msg(kDefineMessage)) + " '" + path + "'");
  if (file_call(op_exists, 0, 0, path.data(), t->record_length, nullptr, 0, *t->segment) != 0) {
    s.state = table_state::absent;
    return 1;
  }
  s.handle = file_call(op_open, open_readonly, 0, path.data(), t->record_length, t->keys->data(),
                       int(t->keys->size()), *t->segment);
  if (s.handle < 0) return damaged(io_error_text(-1));
  if (!shaped_as_table()) return damaged(io_error_text(-1));
  if (list_for(3, kEvery, kEvery) < 0) return -1;
  s.state = table_state::open;
  return 0;
}

int check_db_permission(const char *user, const char *database, const char *table) {
  int opened = open_dbperm();
  if (opened == 1) return kGrant;  // no permission table: no restrictions
  if (opened < 0) return kRefuse;
  std::string u = cut(user && *user ? user : login_name(), kDbpermNameLength);
  std::string d = cut(database && *database ? database : current_database(), kDbpermNameLength);
  std::string name = table ? table : "";
  perm_state& s = perms();
  if (d.empty()) {
    s.lists[0] = perm_list();
    s.lists[2] = perm_list();
  } else if (list_for(2, kEvery, d) < 0 || list_for(0, u, d) < 0) {
    return kRefuse;
  }
  if (list_for(1, u, kEvery) < 0) return kRefuse;
  bool any = false;
  for (const perm_list& l : s.lists) {
    int answer = ask(l, name);
    if (answer != kUndecided) return answer;
    any = any || !l.entries.empty();
  }
  return any ? kRefuse : kGrant;
}

dbperm_report set_dbperm_report(dbperm_report report) {
  dbperm_report old = reporter;
  reporter = report ? report : show_on_message_line;
  return old;
}

const std::string& dbperm_damage() { return perms().damage; }

void dbperm_forget() {
  perm_state& s = perms();
  if (s.handle >= 0) {
    const dbperm_definition *t = dbperm_table();
    file_call(op_close, 0, s.handle, nullptr, 0, t->keys->data(), 0, *t->segment);
  }
  s = perm_state();
  forget_current_database();
}

}  // namespace kor::odbc
