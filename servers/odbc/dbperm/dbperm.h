// SQL access permissions: the installation's permission table
// (sysinfo/DBPERM0, an ISAM table of entries per user and database that
// grant or refuse tables) and its database list (lib/databases, which
// names the database of an application directory).  The ODBC server asks
// check_db_permission for every table a query or a catalog request
// reads, and the enquiry runner for every object an enquiry names.
//
// The rule never lets a user through because the table is damaged: no
// DBPERM0 at all means no restrictions, but a table that exists and
// cannot be defined, opened or read refuses every table for the rest of
// the process, after one message.
#pragma once
#include <string>
#include <vector>

#include "runtime/data/table_files.h"

namespace kor::odbc {

// The permission table's record, 69 bytes: db_user_name A14 (a login, or
// "*" for every user), db_database_name A14 (or "*"), db_rec_type A1 ('G'
// or 'g' grants, 'D' or 'd' refuses, any other letter decides nothing),
// db_object_name A30 (a table, or a prefix ending in '*'), and
// db_access_codes A1 × 10 (not used by the decision).  Key 1: user,
// database, type, object; key 2: database, user, type, object.  Texts
// are blank-padded.
inline constexpr int kDbpermNameLength = 14;
inline constexpr int kDbpermObjectLength = 30;
struct dbperm_definition {
  descriptor_segment *segment;
  const std::vector<key_desc> *keys;
  int record_length;
};
// Built once per process; null when the definition cannot be built.
const dbperm_definition *dbperm_table();

// One entry of the table, written into and read from a record buffer of
// dbperm_table()->record_length bytes (texts cut to their fields).
struct dbperm_entry {
  std::string user, database;
  char type = ' ';
  std::string object;
};
void put_dbperm_entry(unsigned char *record, const dbperm_entry& e);
dbperm_entry get_dbperm_entry(const unsigned char *record);

// The table's file, as the ISAM driver names it: <KORVEL>/sysinfo/DBPERM0.
std::string dbperm_path();

// The database of the working directory: the first line of lib/databases
// ("name|directory", blanks and control characters at the end of each
// field removed) whose directory is the working directory exactly, its
// name cut to 14 characters; empty without such a line or file.  Worked
// out once per process.
std::string current_database();

// Opens the table and loads the entries of ("*", "*").  0 when it is
// open, 1 when there is no table (no restrictions), -1 when it is
// damaged (every table refused from then on).
int open_dbperm();

// 0 when the user may read the table, a negative value when not.  A null
// or empty user is the login name of the process; a null or empty
// database the current database.  Lists asked in order: (user,
// database), (user, "*"), ("*", database), ("*", "*"); the first that
// decides decides; none deciding refuses when any of them holds an
// entry, else allows.
int check_db_permission(const char *user, const char *database, const char *table);

// Where the table's one damage message goes (the default shows it on
// the message line); returns the previous routine.
using dbperm_report = void (*)(const std::string& text);
dbperm_report set_dbperm_report(dbperm_report report);
// The damage message shown, or empty.
const std::string& dbperm_damage();

// Closes the table and forgets everything cached, the current database
// too (a new process's state; tests).
void dbperm_forget();

}  // namespace kor::odbc
