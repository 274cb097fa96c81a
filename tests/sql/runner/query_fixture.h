// In-process tests of korsql's query model: dictionaries built by the
// dictionary builder from descriptions (the demo's orders dictionary and
// small fixtures), opened as korsql opens them, one fresh query header
// per test, diagnostics caught, and an installation root without a
// permission table.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/data/dictionary/dictionary.h"
#include "servers/odbc/dbperm/dbperm.h"
#include "sql/runner/query/object_def.h"
#include "sql/runner/query/query_model.h"
#include "sql/runner/query/query_objects.h"
#include "sql/runner/run/sql_messages.h"
#include "sql/runner/run/sql_state.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace sql_test {

using namespace kor::sql;

// A shop: items and stock share code and note, items carries an array
// and a database-only index, flat is a text file; doc 5 titles code.
inline const char *kShopDictionary = R"(version "SHOP 1.0"
field code N 6 id 1
field name A 20 id 2
field price N 5.2 id 3
field tags A 4 id 4 occurs 2
field note A 10 id 5
field region A 4 id 6
field secret A 8 id 7 security 5
object items id 1 type I file "items"
  record code name price tags note
  key unique code
  key dups name desc code
  key dups price db-only
object stock id 2 type I file "stock"
  record code note secret
  key unique code
object vault id 3 type I file "vault" security 6
  record code region
  key unique code
object flat id 4 type T file "flat.txt"
  record note region
object lines id 5 type E file "lines.txt" separator "|"
  record code note
doc 5 code 0 "Item code"
)";

// A second dictionary opened after the shop: its own objects over some
// of the same field names.
inline const char *kDepotDictionary = R"(version "DEPOT 1.0"
field depot A 6 id 1
field code N 6 id 9
field note A 10 id 8
field region A 4 id 7
object depots id 1 type I file "depots"
  record depot code note region
  key unique depot
)";

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_sql_messages();
    for (const char *v : {"KORUSRDICT", "KORDISTDICT", "KORDICT", "NETKORVEL"}) unsetenv(v);
    std::filesystem::create_directories(dir.path() + "/korvel/sysinfo");
    setenv("KORVEL", (dir.path() + "/korvel/").c_str(), 1);
    kor::reset_install_dirs();
    kor::odbc::dbperm_forget();
    kor::diag = kor::DiagState();
    kor::set_diag_output([this](const std::string& s) { messages += s; });
    kor::user_profile().security_level = 9;
    sql_run() = SqlRun();
    reset_query_model();
    current_header = new_query_header(nullptr);
  }
  void TearDown() override {
    kor::close_dictionaries();
    kor::set_diag_output(nullptr);
  }

  std::string build(const std::string& name, const std::string& description) {
    std::string text = dir.file(name + ".txt");
    kor_test::write_file(text, description);
    kor_test::RunResult r = kor_test::run({"kordict-standin", "build", text, dir.file(name)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return dir.file(name);
  }
  std::string demo_dictionary() {
    return build("orders", kor_test::read_file(kor_test::source_dir() + "/tools/demo/orders.dict"));
  }
  void open(const std::vector<std::string>& paths, bool readonly = true) {
    for (const std::string& p : paths) ASSERT_EQ(kor::open_dictionary(p.c_str(), readonly), 0) << p;
  }

 public:
  // A dictionary record changed through the dictionary layer: found by
  // key 1 with the fields set by `key`, then changed by `change` (null:
  // deleted).
  void alter(kor::dict_kind kind, const std::function<void(kor::DictRec&)>& key,
             const std::function<void(kor::DictRec&)>& change, int key_no = 1) {
    kor::DictRec r(kind);
    key(r);
    ASSERT_GE(kor::get_dict_rec(kind, 0, r.data(), key_no), 0) << "no such record";
    if (change) {
      change(r);
      ASSERT_EQ(kor::update_dict_rec(kind, 0, r.data()), 0) << kor::io_error_text(-1);
    } else {
      ASSERT_EQ(kor::delete_dict_rec(kind, 0, r.data()), 0) << kor::io_error_text(-1);
    }
  }
  void alter_field(const std::string& name, const std::function<void(kor::DictRec&)>& change) {
    alter(kor::dk_field, [&](kor::DictRec& r) { r.set_text("fld_name", name); }, change);
  }

 protected:
  bool has(const std::string& part) const { return messages.find(part) != std::string::npos; }

  // A FROM entry as the parser makes it: declared and numbered.
  query_object *from(const char *name, const char *object_name) {
    query_object *o = get_query_object(name, object_name, false);
    if (o) o->o_from_pos = ++current_header->h_nobjects;
    return o;
  }

  static std::vector<std::string> chain(const query_object *o) {
    std::vector<std::string> names;
    for (const query_field *f = o->o_fields; f; f = f->f_fldobj) names.push_back(f->f_name);
    return names;
  }
  static std::vector<std::string> selected() {
    std::vector<std::string> names;
    for (const query_field *f = current_header->h_selected; f; f = f->f_selected)
      names.push_back(std::string(f->f_object ? f->f_object->o_name : "") + "." + f->f_name);
    return names;
  }
  static std::vector<const query_field *> ring(const query_field *f) {
    std::vector<const query_field *> out;
    const query_field *p = f;
    do {
      out.push_back(p);
      p = p->f_join;
    } while (p != f && out.size() < 100);
    return out;
  }

  kor_test::TempDir dir;
  std::string messages;
};

}  // namespace sql_test
