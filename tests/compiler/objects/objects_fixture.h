// In-process compiles against small dictionaries: each test builds the
// dictionaries it needs with the dictionary builder from a description,
// opens them as the compiler's driver does, and reads the objects, keys
// and record entries the program left in the operations area.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/fields/fields.h"
#include "compiler/objects/dictionaries.h"
#include "compiler/objects/objects.h"
#include "tests/compiler/objects/sales_dictionary.h"
#include "tests/compiler/program_fixture.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace kor_test {

// Compiles against dictionaries made on the spot and copies what the program left behind into
// plain values. A test builds and opens its dictionaries first, compiles through the inherited
// fixture, then asks for an object or field by name; the readers walk linked lists whose heads sit
// in the header of the operations area. The open dictionaries are state shared by the whole
// process, so set-up and tear-down both close them.
struct ObjectSeen {
  std::uint32_t offset = 0;
  std::string name;
  std::uint32_t flags = 0, size = 0, buffer = 0, dictionary = 0, number = 0;
  char type = 0;
  char separator = 0;
  std::string file;
  // record order: field name and offset
  std::vector<std::pair<std::string, std::uint32_t>> record;
  // per key: index, flags, fields (name, descending)
  struct KeySeen {
    std::uint32_t index = 0, flags = 0;
    std::vector<std::pair<std::string, bool>> fields;
  };
  std::vector<KeySeen> keys;
};

class ObjectsTest : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    // Keeps settings in the shell that runs the tests from reaching the compiler. The variables
    // are not put back afterwards.
    for (const char *v : {"KORUSRDICT", "KORDISTDICT", "KORDICT"}) unsetenv(v);
    kor::close_dictionary_files();
  }
  void TearDown() override {
    kor::close_dictionary_files();
    ProgramFixture::TearDown();
  }

  std::string build(const std::string& name, const std::string& description) {
    return build_dictionary(dir, name, description);
  }
  // Opens dictionaries in order, as korcmp -u a -g b does.
  void open(const std::vector<std::string>& paths, bool xref = false) {
    kor::select_dictionary_files(xref);
    for (const std::string& p : paths) kor::open_dictionary_files(p);
    // A failed ASSERT returns from this helper only, so the calling test carries on with whatever
    // was opened.
    ASSERT_EQ(kor::dictionary_count(), static_cast<int>(paths.size()));
  }
  void open_sales() { open({build("sales", kSalesDictionary)}); }

  std::string field_text(std::uint32_t field) const {
    return text(table().rec(field, L::field::size).get(L::field::name));
  }
  // Walks the whole object list and fills the snapshot from the entry whose name matches. Without
  // a match the defaults stay, so offset 0 means not found. Should two entries share a name, the
  // later one's scalars win while record and keys collect from both.
  ObjectSeen object(const std::string& name) const {
    ObjectSeen s;
    L::Table t = table();
    t.walk(head(L::header::first_object), L::object::size, L::object::next, [&](const L::Rec& o) {
      // Leaves only the callback; the walk goes on to the next object.
      if (text(o.get(L::object::name)) != name) return;
      s.offset = o.offset();
      s.name = name;
      s.flags = o.get(L::object::flags);
      s.size = o.get(L::object::record_size);
      s.buffer = o.get(L::object::buffer);
      s.dictionary = o.get(L::object::dictionary);
      s.number = o.get(L::object::number);
      s.type = static_cast<char>(o.get(L::object::file_type));
      s.separator = static_cast<char>(o.get(L::object::separator));
      s.file = text(o.get(L::object::file_name));
      t.walk(o.get(L::object::record), L::record_field::size, L::record_field::next_field,
             [&](const L::Rec& e) {
               s.record.emplace_back(field_text(e.get(L::record_field::field)),
                                     e.get(L::record_field::offset));
             });
      t.walk(o.get(L::object::keys), L::key::size, L::key::next, [&](const L::Rec& k) {
        ObjectSeen::KeySeen ks;
        ks.index = k.get(L::key::index);
        ks.flags = k.get(L::key::flags);
        t.walk(k.get(L::key::fields), L::key_field::size, L::key_field::next, [&](const L::Rec& f) {
          ks.fields.emplace_back(field_text(f.get(L::key_field::field)),
                                 f.get(L::key_field::descending) != 0);
        });
        s.keys.push_back(ks);
      });
    });
    return s;
  }
  std::vector<std::string> object_names() const {
    std::vector<std::string> out;
    table().walk(head(L::header::first_object), L::object::size, L::object::next,
                 [&](const L::Rec& o) { out.push_back(text(o.get(L::object::name))); });
    return out;
  }
  // A program field's record (0 when there is none).
  std::uint32_t field(const std::string& name) const {
    // Offset 0 stands for no record, so it can serve as the not-found result.
    std::uint32_t found = 0;
    table().walk(head(L::header::first_field), L::field::size, L::field::next, [&](const L::Rec& f) {
      if (text(f.get(L::field::name)) == name) found = f.offset();
    });
    return found;
  }
  std::uint32_t field_get(const std::string& name, L::Field f) const {
    // This check does not stop the test, so the return below guards against reading a record at
    // offset 0.
    std::uint32_t at = field(name);
    EXPECT_NE(at, 0u) << name;
    return at ? table().rec(at, L::field::size).get(f) : 0;
  }
  static bool has(const std::string& messages, const std::string& part) {
    return messages.find(part) != std::string::npos;
  }

  // Holds the descriptions and built dictionaries. As a member it outlives TearDown, so it still
  // exists when the dictionaries are closed.
  TempDir dir;
};

}  // namespace kor_test
