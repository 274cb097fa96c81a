// Permission tables for the tests: sysinfo/DBPERM0 made with the
// permission module's own definition and filled with file_call inserts,
// and a table of the wrong shape beside it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servers/odbc/dbperm/dbperm.h"
#include "tests/support/install.h"

namespace dbperm_test {

using kor::odbc::dbperm_entry;

// Writes the table at path (the ISAM driver's name, without ".btr").
inline void write_dbperm(const std::string& path, const std::vector<dbperm_entry>& entries) {
  const kor::odbc::dbperm_definition *t = kor::odbc::dbperm_table();
  ASSERT_NE(t, nullptr);
  std::string name = path;
  int h = kor::file_call(kor::op_open, kor::open_create, 0, name.data(), t->record_length,
                         t->keys->data(), int(t->keys->size()), *t->segment);
  ASSERT_GE(h, 0) << kor::io_error_text(-1);
  std::vector<unsigned char> rec(size_t(t->record_length));
  for (const dbperm_entry& e : entries) {
    kor::odbc::put_dbperm_entry(rec.data(), e);
    ASSERT_EQ(kor::file_call(kor::op_insert, 0, h, rec.data(), 0, t->keys->data(), 1, *t->segment), 0)
        << kor::io_error_text(-1);
  }
  kor::file_call(kor::op_close, 0, h, nullptr, 0, t->keys->data(), 0, *t->segment);
}

// A keyed table at path whose record is 70 bytes, one key.
inline void write_other_table(const std::string& path) {
  static kor::field_definition fields[] = {{"wrong_name", 70, 'A', 1, 0, 0}};
  static const kor::key_definition keys[] = {{{{"wrong_name", 0}}, 0}};
  kor::file_definition object{"wrong", 'I', '4', 0};
  auto segment = kor::define_file(nullptr, object, fields, 1, keys, 1);
  ASSERT_TRUE(segment);
  std::vector<kor::key_desc> kd = kor::make_key_desc(*segment);
  std::string name = path;
  int h = kor::file_call(kor::op_open, kor::open_create, 0, name.data(), object.record_length,
                         kd.data(), int(kd.size()), *segment);
  ASSERT_GE(h, 0) << kor::io_error_text(-1);
  std::string rec(70, 'x');
  ASSERT_EQ(kor::file_call(kor::op_insert, 0, h, rec.data(), 0, kd.data(), 1, *segment), 0);
  kor::file_call(kor::op_close, 0, h, nullptr, 0, kd.data(), 0, *segment);
}

}  // namespace dbperm_test
