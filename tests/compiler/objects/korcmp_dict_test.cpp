// korcmp with dictionaries: which dictionaries a run opens and in what
// order, the header's dictionary paths and versions, the failures of the
// dictionary layer, dictionaries that contradict themselves or each
// other, and the register of korcmp -p.
#include <filesystem>
#include <functional>

#include "runtime/data/dictionary/dictionary.h"
#include "runtime/optab/layout.h"
#include "tests/compiler/objects/sales_dictionary.h"

namespace kor_test {
namespace {

namespace fs = std::filesystem;
namespace L = kor::optab;
namespace H = L::header;

// Runs korcmp as a child process in a scratch directory and judges it by exit code, output and the
// bytes of the table it writes. A test builds a dictionary from a text description, may damage it
// in-process through alter() and rewrite(), and then starts korcmp on it. The dictionary layer's
// open dictionaries and its dict_mask are global to the test process, so alter() closes what it
// opened before the child opens the same dictionary.
class KorcmpDict : public ::testing::Test {
 protected:
  // Restores the global dictionary state even after a test that leaves its dictionary open or
  // stops at a failed ASSERT, so that the next test starts from the default mask.
  void TearDown() override {
    kor::close_dictionaries();
    kor::dict_mask = kor::dict_sel_default;
  }
  std::string build(const std::string& name, const std::string& description) {
    return build_dictionary(dir, name, description);
  }
  // One install serves the whole suite; the runs reach it through KORVEL.
  static void SetUpTestSuite() { install_ = new TestInstall; }
  static void TearDownTestSuite() {
    delete install_;
    install_ = nullptr;
  }
  RunResult korcmp(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
    args.insert(args.begin(), "korcmp");
    // The dictionary variables are set for each run, so those of the tester's own shell cannot
    // decide a result. A test's own pairs follow the defaults and take their place.
    RunOptions o;
    o.cwd = dir.path();
    o.env = {{"KORVEL", install_->root()}, {"TMPDIR", tmp.path()}, {"KORCMPINC", ""},
             {"KORDICT", ""}, {"KORUSRDICT", ""}, {"KORDISTDICT", ""}, {"KORSERVER", ""}};
    for (auto& e : env) o.env.push_back(e);
    return run(args, o);
  }
  std::string table_bytes(const std::string& name) {
    // A missing table gives "", so a test can compare with that to learn whether korcmp wrote one.
    return fs::exists(dir.file(name)) ? read_file(dir.file(name)) : "";
  }
  // A header text of a written table ("" for offset 0).
  std::string header_text(const std::string& bytes, L::Field f) {
    L::Table t(reinterpret_cast<const unsigned char *>(bytes.data()),
               static_cast<std::uint32_t>(bytes.size()), 0);
    std::uint32_t at = t.head(f);
    return at ? std::string(t.text(at)) : "";
  }
  // Reads the raw header number, so the bytes must hold a header; callers check the exit code
  // first.
  std::uint32_t header_field(const std::string& bytes, L::Field f) {
    return L::get_raw(reinterpret_cast<const unsigned char *>(bytes.data()), f);
  }

  // Change the dictionary at path: body runs with it open for writing.
  template <class Fn>
  void alter(const std::string& path, Fn body) {
    // The mask has to be set before the dictionary is opened.
    kor::dict_mask = kor::dict_sel_default;
    ASSERT_EQ(kor::open_dictionary(path.c_str(), false), 0);
    // An ASSERT that fails inside body returns from body alone, so the dictionary is still closed
    // below.
    body();
    kor::close_dictionaries();
  }
 public:
  // Rewrite one record of a kind: read by key 1 from a buffer with the
  // key fields set, change it, delete and insert it again.
  template <class Key, class Change>
  void rewrite(kor::dict_kind kind, Key key, Change change) {
    // Public because the breakage functions reach it through a KorcmpDict reference from inside a
    // derived test class, where protected access would not compile.
    kor::DictRec r(kind);
    key(r);
    ASSERT_EQ(kor::get_dict_rec(kind, 0, r.data(), 1), 0);
    // Deleted while the buffer still holds the record as it was read. The change may touch a key
    // field, such as rec_offset from 4 to 5, and the old record could then no longer be found by
    // it.
    ASSERT_EQ(kor::delete_dict_rec(kind, 0, r.data()), 0);
    change(r);
    ASSERT_EQ(kor::insert_dict_rec(kind, 0, r.data()), 0);
  }

 protected:
  static TestInstall *install_;
  // dir is korcmp's working directory with sources, dictionaries and tables; tmp is its TMPDIR, so
  // temporary files stay apart from them.
  TempDir dir, tmp;
};

TestInstall *KorcmpDict::install_ = nullptr;

// Uses no dictionary name, so it compiles whatever the dictionary holds.
const char *kProgram = "PROCEDURE main\nDEFINE v PIC x(4)\nSET v = \"a\"\n";

TEST_F(KorcmpDict, HeaderHoldsTheDictionaryPathsAndVersions) {
  std::string sales = build("sales", kSalesDictionary);
  std::string other = build("other", "version \"OTHER 1\"\nfield z A 2 id 1\n");
  dir.write("p.spl", kProgram);
  RunResult r = korcmp({"-l", "p.spl"}, {{"KORDICT", sales}});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string b = table_bytes("p.op6");
  EXPECT_EQ(header_text(b, H::dict1_path), sales);
  EXPECT_EQ(header_text(b, H::dict1_version), "SALES 2.1");
  // Unused dictionary slots hold offset 0.
  EXPECT_EQ(header_field(b, H::dict2_path), 0u);
  // -u before -g, whatever their order on the command line.
  r = korcmp({"-l", "-g", sales, "-u", other, "p.spl"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  b = table_bytes("p.op6");
  // The -u dictionary takes the first slot although -g came first in the arguments.
  EXPECT_EQ(header_text(b, H::dict1_path), other);
  EXPECT_EQ(header_text(b, H::dict2_path), sales);
  EXPECT_EQ(header_text(b, H::dict2_version), "SALES 2.1");
  // Without a version file the version offset is 0.
  fs::remove(sales + "-dict.ver");
  r = korcmp({"-l", "p.spl"}, {{"KORDICT", sales}});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // The missing version file does not fail the run.
  EXPECT_EQ(header_field(table_bytes("p.op6"), H::dict1_version), 0u);
  // -n: no dictionary at all.
  r = korcmp({"-l", "-n", "p.spl"}, {{"KORDICT", sales}});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  b = table_bytes("p.op6");
  // Checks the raw offsets, so that no path or version text is present at all.
  for (L::Field f : {H::dict1_path, H::dict2_path, H::dict3_path, H::dict1_version, H::dict2_version,
                     H::dict3_version})
    EXPECT_EQ(header_field(b, f), 0u);
}

TEST_F(KorcmpDict, TheDictionaryLayersFailuresEndTheRun) {
  dir.write("p.spl", kProgram);
  // No test value for KORDICT here: without -n a run needs a dictionary even for a program that
  // uses none of its names.
  RunResult r = korcmp({"-l", "p.spl"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.out.find("Dictionary (KORDICT) environments not set"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir.file("p.op6")));
  r = korcmp({"-l", "p.spl"}, {{"KORDICT", dir.file("missing")}});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.out.find("Can't open/access dictionary '" + dir.file("missing") + "' error"), std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(dir.file("p.op6")));
  // A file server that cannot be reached.
  std::string sales = build("sales", kSalesDictionary);
  // The dictionary itself exists and is valid, so the failure comes from KORSERVER alone.
  r = korcmp({"-l", "p.spl"}, {{"KORDICT", sales}, {"KORSERVER", "host1"}});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.out.find("I/O error - "), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir.file("p.op6")));
}

struct BadCase {
  const char *what;
  const char *program;
  const char *message;
};

// Each broken dictionary stops its program with the dictionary's text on
// standard output and in the ".err" file; the next file still compiles.
TEST_F(KorcmpDict, BrokenDictionariesStopOnlyTheirProgram) {
  // In cust, cust_no takes 4 bytes at offset 0 and cname 20 bytes at offset 4, 24 in all. The
  // cases below address records by these offsets and by the object ids 1 to 3, so a change here
  // must be carried into them.
  const char *base = R"(version "B 1"
field cust_no N 6 id 10
field cname A 20 id 11
field big A 2000 id 12
field f A 4 id 13
object cust id 1 type I file "cust"
  record cust_no cname
  key unique cust_no
  key dups cname
object bigs id 2 type I file "bigs"
  record cust_no big
  key unique cust_no
object fs id 3 type I file "fs"
  record cust_no f
  key unique cust_no
)";
  // These helpers return functions that fill in the key fields of a record. They capture by value
  // because the returned function outlives the helper's parameters.
  auto rec_key = [](std::uint32_t obj, std::uint32_t offset) {
    return [=](kor::DictRec& r) {
      r.set_num("obj_id", obj);
      r.set_num("rec_offset", offset);
    };
  };
  auto obj_key = [](const char *name) { return [=](kor::DictRec& r) { r.set_text("obj_name", name); }; };
  auto key_key = [](std::uint32_t obj, std::uint32_t index) {
    return [=](kor::DictRec& r) {
      r.set_num("obj_id", obj);
      r.set_num("index_no", index);
    };
  };
  auto fld_key = [](const char *name) { return [=](kor::DictRec& r) { r.set_text("fld_name", name); }; };
  // breakage damages the open dictionary; program is the source that follows the line OBJECT usr
  // LIKE cust, which is why several messages name usr and not cust.
  struct Run {
    const char *what;
    std::function<void(KorcmpDict&)> breakage;
    const char *program;
    const char *message;
  };
  // Each entry changes one thing in the base dictionary. Moving cname from offset 4 to 5 leaves a
  // one-byte gap after cust_no; three occurrences of the 2000-byte field big need 6000 bytes; a
  // record size of 40 contradicts the 24 bytes of cust's fields.
  const Run runs[] = {
      {"a gap in the record offsets",
       [&](KorcmpDict& t) { t.rewrite(kor::dk_record, rec_key(1, 4), [](kor::DictRec& r) { r.set_num("rec_offset", 5); }); },
       "PROCEDURE main\nSET cname = \"a\"\nSET cust_no = 1\n", "dict_err: rec offsets invalid for object usr"},
      {"no first index",
       [&](KorcmpDict&) {
         // Done by hand because rewrite() would insert the record again. Index 2 stays, so the
         // object still has a key but lacks the first one.
         kor::DictRec r(kor::dk_key);
         key_key(1, 1)(r);
         ASSERT_EQ(kor::get_dict_rec(kor::dk_key, 0, r.data(), 1), 0);
         ASSERT_EQ(kor::delete_dict_rec(kor::dk_key, 0, r.data()), 0);
       },
       "PROCEDURE main\nSET cust.cname = \"a\"\n", "Can't access key info. for object - 'usr'"},
      {"a DB-only index first",
       [&](KorcmpDict& t) { t.rewrite(kor::dk_key, key_key(1, 1), [](kor::DictRec& r) { r.set_num("key_flags", 2); }); },
       "PROCEDURE main\nSET cust.cname = \"a\"\n", "dict_err: DB-only index preceeds normal index"},
      {"a field too big to store",
       [&](KorcmpDict& t) { t.rewrite(kor::dk_field, fld_key("big"), [](kor::DictRec& r) { r.set_num("fld_occurs", 3); }); },
       "PROCEDURE main\nSET big = \"a\"\n", "Storage size too great for field 'big'"},
      {"a field of an invalid letter",
       [&](KorcmpDict& t) { t.rewrite(kor::dk_field, fld_key("f"), [](kor::DictRec& r) { r.set_text("fld_type", "Q"); }); },
       "OBJECT o LIKE fs\nPROCEDURE main\nSET f = \"a\"\n", "dict_err: definition of field 'f' invalid"},
      {"a wrong record size",
       [&](KorcmpDict& t) { t.rewrite(kor::dk_object, obj_key("cust"), [](kor::DictRec& r) { r.set_num("obj_recsize", 40); }); },
       "PROCEDURE main\nSET cname = \"a\"\nSET cust_no = 1\n", "dict_err: record size wrong for object 'usr'"},
  };
  for (const Run& c : runs) {
    // Built anew for each case, so that the damage of the case before does not add to this one.
    std::string path = build("b", base);
    alter(path, [&] { c.breakage(*this); });
    dir.write("bad.spl", std::string("OBJECT usr LIKE cust\n") + c.program);
    // Given after bad.spl on the command line, so its table proves that the run went on after the
    // failure.
    dir.write("good.spl", kProgram);
    // A table left from an earlier round would spoil the check that none was written.
    fs::remove(dir.file("bad.op6"));
    RunResult r = korcmp({"-l", "bad.spl", "good.spl"}, {{"KORDICT", path}});
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_NE(read_file(dir.file("bad.err")).find(c.message), std::string::npos) << c.what;
    // The message also carries the source position at which the dictionary was found to be broken.
    EXPECT_NE(r.out.find("bad.spl, line"), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_FALSE(fs::exists(dir.file("bad.op6"))) << c.what;
    EXPECT_NE(table_bytes("good.op6"), "") << c.what;
    EXPECT_EQ(r.exit_code, 255) << c.what << "\n" << r.out;  // a file of the run failed
  }
  // -c leaves the layout unchecked.
  std::string path = build("b", base);
  // The same damage as in the last case above: 40 bytes stated against 24 laid out.
  alter(path, [&] { rewrite(kor::dk_object, obj_key("cust"), [](kor::DictRec& r) { r.set_num("obj_recsize", 40); }); });
  dir.write("bad.spl", "OBJECT usr LIKE cust\nPROCEDURE main\nSET cname = \"a\"\n");
  RunResult r = korcmp({"-l", "-c", "bad.spl"}, {{"KORDICT", path}});
  EXPECT_EQ(r.exit_code, 0) << r.out;
}

TEST_F(KorcmpDict, DictionariesThatDisagree) {
  // cname has the same id as in sales but 30 characters instead of 20, which makes the definitions
  // conflict.
  std::string user = build("user", "field cname A 30 id 11\nfield region A 4 id 12 column \"reg\"\n");
  std::string sales = build("sales", kSalesDictionary);
  dir.write("p.spl", "OBJECT o LIKE cust\nPROCEDURE main\nSET cname = \"a\"\n");
  RunResult r = korcmp({"-l", "-u", user, "-g", sales, "p.spl"});
  EXPECT_NE(r.out.find("ERROR  Dictionary field definitions are different - 'cname'"), std::string::npos) << r.out;
  // Type, length and id now agree with sales and only the column name differs, so there is a
  // warning and the compile succeeds.
  std::string agree = build("agree", "field cname A 20 id 11 column \"nm\"\n");
  r = korcmp({"-l", "-u", agree, "-g", sales, "p.spl"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("WARNING  Different column name between dictionaries - 'cname'"), std::string::npos)
      << r.out;
}

TEST_F(KorcmpDict, TheRegisterOfCrossReferencedPrograms) {
  std::string sales = build("sales", kSalesDictionary);
  dir.write("order.spl", "OBJECT o LIKE cust\nPROCEDURE main\nSET cname = \"a\"\n");
  // The word after -p is the system name, which also goes into the table's header; the dictionary
  // comes from KORDICT.
  RunResult r = korcmp({"-l", "-p", "sales", "order.spl"}, {{"KORDICT", sales}});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // Set before the open, as in alter(), but to the widest selection, since this test reads program
  // records. TearDown() closes the dictionary.
  kor::dict_mask = kor::dict_sel_all;
  ASSERT_EQ(kor::open_dictionary(sales.c_str(), true), 0);
  kor::DictRec pr(kor::dk_prog_rel);
  // The program is registered under its source name without the extension.
  pr.set_text("prog_name", "order");
  pr.set_text("sys_name", "sales");
  ASSERT_EQ(kor::get_dict_prog_rel(0, pr.data(), 1), 0);
  EXPECT_EQ(pr.num("prog_id"), 0x7FFEu);
  kor::DictRec po(kor::dk_prog_obj);
  // The program's id links the two registers: the object entry is found by that id and the
  // dictionary's object id, not by the name o used in the source.
  po.set_num("prog_id", 0x7FFE);
  po.set_num("obj_id", 1);
  EXPECT_EQ(kor::get_dict_prog_obj(0, po.data(), 1), 0);
  std::string b = table_bytes("order.op6");
  EXPECT_EQ(header_text(b, H::system_name), "sales");
}


TEST_F(KorcmpDict, TheDumpShowsObjectsKeysAndRecords) {
  // PIC 9(4) takes 2 bytes, so b starts at 2 and the record has 4 bytes. DESC belongs to the field
  // before it, so in the second key b is descending and a is not.
  dir.write("p.spl",
            "OBJECT y TYPE INDEXED RECORD a PIC 9(4) b PIC x(2) END-RECORD KEY a UNIQUE KEY b DESC a\n"
            "PROCEDURE main\nSET b = \"x\"\nGET y KEY IS 5\n");
  RunResult r = korcmp({"-l", "-n", "p.spl"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  // Dumps the table from the file korcmp wrote, so the check covers what reached the disk.
  RunResult d = run({"optdump", dir.file("p.op6")});
  EXPECT_NE(d.out.find("\"y\"  #0  type 'I'  record 4"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("field \"a\" at 0"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("field \"b\" at 2"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("key 1 flags 0x0001: \"a\""), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("key 2 flags 0x0000: \"b\" desc \"a\""), std::string::npos) << d.out;
  // GET's access: a full key of index 1.
  EXPECT_NE(d.out.find("keys 0 index 1 mode 0x8800"), std::string::npos) << d.out;
}

}  // namespace
}  // namespace kor_test
