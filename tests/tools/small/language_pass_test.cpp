// korcmpnls as users run it from an installation: the NLS file of a
// compiled program (its header, the zero slots, a stored translation in
// its slot), the texts registered in the language file once, the listing
// options, tables it must skip, the missing language setting, an NLS file
// it cannot write, and korspl showing the translation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/language/language.h"
#include "runtime/optab/layout.h"
#include "tests/runtime/screen/headless_korspl.h"
#include "tests/support/optab_builder.h"

namespace {

namespace fs = std::filesystem;
namespace ot = kor::optab;
using kor_test::RunResult;

struct LanguagePass : HeadlessKorspl {
  kor_test::TempDir lang;

  kor_test::EnvList language_env() const {
    return {{"KORLANGUAGE", "fr"}, {"KORLANGDIR", lang.path()}};
  }
  RunResult pass(std::vector<std::string> args, kor_test::EnvList env = {}) const {
    args.insert(args.begin(), install().path("bin/korcmpnls"));
    if (env.empty()) env = language_env();
    env.push_back({"KORVEL_KEYS", ""});  // it asks nothing
    return run(args, env);
  }
  std::string file(const std::string& name) const { return kor_test::read_file(dir.file(name)); }
  // A table of the builder's, with the stamp 0x01020304.
  void table(const std::string& name, kor_test::OptabBuilder& b) {
    b.stamp(0x01020304);
    b.write(dir.file(name));
  }
  // Stores a translation for the program at path, in this test's process.
  void store(const std::string& system, const std::string& path, const std::string& local,
             const std::string& foreign, char kind) {
    setenv("KORLANGUAGE", "fr", 1);
    setenv("KORLANGDIR", lang.path().c_str(), 1);
    ASSERT_EQ(kor::lang_open(), 1);
    kor::lang_set_program(system, path);
    EXPECT_EQ(kor::lang_store(local, foreign, kind), 0);
    kor::lang_close();
    unsetenv("KORLANGUAGE");
    unsetenv("KORLANGDIR");
  }
  // The language file's records as btrdump lists them.
  std::string language_records() const {
    RunResult r = kor_test::run({install().path("bin/btrdump"), lang.file("LANGfr1.btr")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }
};

// The NLS file of a table whose count is n and which has no translation.
std::string empty_nls(const std::string& table, uint32_t count) {
  std::string want = "\x87!";
  want += table.substr(0, 4);
  want += std::string("\0\0\x0B", 3);
  want += table.substr(45, 2);
  want += std::string(3 * (count + 1), '\0');
  return want;
}

uint32_t count_of(const std::string& table) {
  return ot::get_raw(reinterpret_cast<const unsigned char *>(table.data()),
                     ot::header::text_item_count);
}

// The translation slot i of an NLS file points at.
std::string slot_text(const std::string& nls, uint32_t i) {
  uint32_t at = ot::get_raw(reinterpret_cast<const unsigned char *>(nls.data()) + 11 + 3 * i,
                            ot::Field{0, 3});
  if (at == 0) return "";
  return std::string(nls.c_str() + at);
}

const char kProgram[] =
    "PROCEDURE main ALWAYS-SHOW\n"
    "DISPLAY 'Customer' @ 3,2\n"
    "ACKNOWLEDGE 'ok'\n"
    "END-PROCEDURE\n";

TEST_F(LanguagePass, CompiledProgramGetsItsFileAndATranslationReachesTheScreen) {
  dir.write("prog.spl", kProgram);
  RunResult c = run({"korcmp", "-l", "-n", "-p", "sales", "prog.spl"});
  ASSERT_EQ(c.exit_code, 0) << c.out << c.err;
  std::string table = file("prog.op6");

  RunResult r = pass({"prog"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");  // one table, no option: nothing on a clean run
  EXPECT_EQ(file("prog_fr.nls"), empty_nls(table, count_of(table)));

  // Every text now stands in the language file; a second run adds none.
  std::string records = language_records();
  EXPECT_NE(records.find("Customer"), std::string::npos) << records;
  r = pass({"prog"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(file("prog_fr.nls"), empty_nls(table, count_of(table)));
  EXPECT_EQ(language_records(), records);

  // -x lists every item with its kind; the display text's kind is used to
  // store its translation.
  r = pass({"-x", "prog"});
  EXPECT_EQ(r.exit_code, 0);
  size_t at = r.out.find(" 'Customer'\n");
  ASSERT_NE(at, std::string::npos) << r.out;
  ASSERT_EQ(r.out.compare(0, 9, "prog.op6:"), 0) << r.out;
  char kind = r.out[at - 1];
  int item = std::stoi(r.out.substr(at - 7, 5));
  store("sales", dir.file("prog.op6"), "Customer", "Kunde", kind);

  r = pass({"-v", "prog"});
  EXPECT_EQ(r.exit_code, 0);
  char line[64];
  std::snprintf(line, sizeof line, "%5d:%c 'Customer'\n        'Kunde'\n", item, kind);
  EXPECT_EQ(r.out, std::string("prog.op6:\n") + line);
  std::string nls = file("prog_fr.nls");
  EXPECT_EQ(slot_text(nls, static_cast<uint32_t>(item)), "Kunde");
  EXPECT_EQ(nls.substr(nls.size() - 6), std::string("Kunde\0", 6));

  dir.write("keys", "dump out\nline y\n");
  RunResult k = run({"korspl", "prog"}, language_env());
  EXPECT_EQ(k.exit_code, 0) << k.err;
  EXPECT_HAS(file("out"), "| Kunde\n");
  EXPECT_HAS_NOT(file("out"), "Customer");
}

// The maps of a process that name a file.
std::string maps_naming(int pid, const std::string& name) {
  std::string maps = kor_test::read_file("/proc/" + std::to_string(pid) + "/maps");
  std::string out;
  for (size_t at = 0; at < maps.size();) {
    size_t end = maps.find('\n', at);
    if (end == std::string::npos) end = maps.size();
    std::string line = maps.substr(at, end - at);
    if (line.find(name) != std::string::npos) out += line + "\n";
    at = end + 1;
  }
  return out;
}

TEST_F(LanguagePass, ARunningProgramKeepsItsMappedFileWhileThePassReplacesIt) {
  dir.write("prog.spl", kProgram);
  ASSERT_EQ(run({"korcmp", "-l", "-n", "-p", "sales", "prog.spl"}).exit_code, 0);
  ASSERT_EQ(pass({"prog"}).exit_code, 0);
  std::string nls = dir.file("prog_fr.nls");
  struct stat before;
  ASSERT_EQ(stat(nls.c_str(), &before), 0);

  kor_test::RunOptions o = options(language_env());
  o.env.push_back({"KORVEL_KEYS", ""});  // keys from standard input: it waits for them
  o.input = "dump out\nline y\n";
  std::string replaced_maps;
  o.on_start = [&](int pid) {
    // Until it has mapped the file (bounded: the run's own time limit).
    for (int i = 0; i < 4000 && maps_naming(pid, "prog_fr.nls").empty(); ++i) usleep(5000);
    ASSERT_NE(maps_naming(pid, "prog_fr.nls"), "");
    RunResult r = pass({"prog"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    replaced_maps = maps_naming(pid, "prog_fr.nls");
  };
  RunResult k = kor_test::run({"korspl", "prog"}, o);
  EXPECT_EQ(k.exit_code, 0) << k.err;
  EXPECT_HAS(replaced_maps, "(deleted)");  // its old file, still mapped
  EXPECT_HAS(file("out"), "| Customer\n");
  struct stat after;
  ASSERT_EQ(stat(nls.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);

  // The next start maps the new file.
  store("sales", dir.file("prog.op6"), "Customer", "Kunde", 'D');
  ASSERT_EQ(pass({"prog"}).exit_code, 0);
  dir.write("keys", "dump out2\nline y\n");
  k = run({"korspl", "prog"}, language_env());
  EXPECT_EQ(k.exit_code, 0) << k.err;
  EXPECT_HAS(file("out2"), "| Kunde\n");
}

TEST_F(LanguagePass, TableEdgeCases) {
  kor_test::OptabBuilder one;  // only item 0: a count of 1
  std::string image = one.image();
  image[45] = 0;
  image[46] = 1;
  dir.write("one.op6", image);
  RunResult r = pass({"one"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(file("one_fr.nls").size(), 17u);
  EXPECT_EQ(file("one_fr.nls"), empty_nls(file("one.op6"), 1));

  // A long text is looked up by its first 80 characters; a text without a
  // letter is listed but never looked up.
  kor_test::OptabBuilder b;
  std::string long_text(300, 'w');
  long_text.replace(0, 5, "Long ");
  int digits = b.add_text("12345", 'D');
  int long_item = b.add_text(long_text, 'P');
  table("long.op6", b);
  store("", dir.file("long.op6"), long_text.substr(0, 80), "Lang", 'P');
  r = pass({"-x", "long.op6"});
  EXPECT_EQ(r.exit_code, 0);
  char line[512];
  std::snprintf(line, sizeof line, "%5d:P '%s'\n        'Lang'\n", long_item,
                long_text.substr(0, 80).c_str());
  std::string translated = line;
  std::snprintf(line, sizeof line, "%5d:D '12345'\n", digits);
  EXPECT_EQ(r.out, "long.op6:\n" + translated + line);
  EXPECT_EQ(slot_text(file("long_fr.nls"), static_cast<uint32_t>(long_item)), "Lang");
  EXPECT_EQ(language_records().find("12345"), std::string::npos);

  // Two tables with -v: each list headed by its table's name.
  r = pass({"-v", "one.op6", "long.spl"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "one.op6:\nlong.op6:\n" + translated);
}

TEST_F(LanguagePass, TablesThatCannotBeReadAreSkipped) {
  kor_test::OptabBuilder good;
  good.add_text("Name", 'D');
  table("good.op6", good);
  kor_test::OptabBuilder v8;
  v8.version(8);
  table("v8.op6", v8);
  dir.write("junk.op6", std::string(200, 'x'));
  RunResult r = pass({"x", "junk", "v8", "good"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "x.op6:\nCan't open 'x.op6' (errno=2)\n"
            "junk.op6:\nNot the correct operation table format - 'junk.op6'\n"
            "v8.op6:\nOperations table version incorrect - 'v8.op6'\n"
            "good.op6:\n");
  EXPECT_FALSE(fs::exists(dir.file("x_fr.nls")));
  EXPECT_FALSE(fs::exists(dir.file("junk_fr.nls")));
  EXPECT_FALSE(fs::exists(dir.file("v8_fr.nls")));
  EXPECT_TRUE(fs::exists(dir.file("good_fr.nls")));
}

TEST_F(LanguagePass, MissingLanguageAndUnwritableFileEndWithOne) {
  kor_test::OptabBuilder b;
  b.add_text("Name", 'D');
  table("a.op6", b);
  table("b.op6", b);
  RunResult r = pass({"a"}, {{"KORLANGUAGE", ""}, {"KORLANGDIR", lang.path()}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out,
            "Language mapping not set up (correctly).\n"
            "Ensure the KORLANGDIR and KORLANGUAGE environments are set\n");
  EXPECT_FALSE(fs::exists(dir.file("a_fr.nls")));

  // A directory where the file must go: the system's error number, and
  // the tables after it are not handled.
  fs::create_directory(dir.file("a_fr.nls"));
  r = pass({"a", "b"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "a.op6:\nCan't create 'a_fr.nls' (errno=" + std::to_string(EISDIR) + ")\n");
  EXPECT_FALSE(fs::exists(dir.file("b_fr.nls")));
  EXPECT_TRUE(fs::is_directory(dir.file("a_fr.nls")));
  // Nothing of the pass's own is left beside it.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().extension() == ".nls" && e.path().filename() != "a_fr.nls", false)
        << e.path();
}

}  // namespace
