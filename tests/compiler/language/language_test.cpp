// The language file: opening and creating both files, registering
// programs, the local text's layout,
// lookups that prefer the program's own entry, and stores.
#include "compiler/language/language.h"

#include "compiler/language/lang_internal.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/install.h"
#include "tests/support/recording_services.h"

namespace {

namespace fs = std::filesystem;

class LanguageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KORLANGDIR", dir.path().c_str(), 1);
    setenv("KORLANGUAGE", "fr", 1);
  }
  void TearDown() override {
    kor::lang_close();
    unsetenv("KORLANGDIR");
    unsetenv("KORLANGUAGE");
  }
  kor_test::TempDir dir;
  kor_test::RecordingServices services;
};

TEST_F(LanguageFile, OpensAndCreatesBothFiles) {
  EXPECT_EQ(kor::lang_open(), 1);
  EXPECT_TRUE(kor::lang_active());
  EXPECT_TRUE(fs::exists(dir.file("LANGPROG.btr")));
  EXPECT_TRUE(fs::exists(dir.file("LANGfr1.btr")));
  kor::lang_close();
  EXPECT_FALSE(kor::lang_active());
  EXPECT_EQ(kor::lang_open(), 1);  // the second time they are only opened
}

TEST_F(LanguageFile, NoLanguageOrABadCode) {
  unsetenv("KORLANGDIR");
  EXPECT_EQ(kor::lang_open(), 0);
  setenv("KORLANGDIR", dir.path().c_str(), 1);
  setenv("KORLANGUAGE", "", 1);
  EXPECT_EQ(kor::lang_open(), 0);
  EXPECT_TRUE(services.screen.calls.empty());
  for (const char *code : {"fren", "fr1"}) {
    setenv("KORLANGUAGE", code, 1);
    services.screen.calls.clear();
    EXPECT_EQ(kor::lang_open(), -1) << code;
    ASSERT_EQ(services.screen.calls_of("display_message").size(), 1u) << code;
    EXPECT_NE(services.screen.calls_of("display_message")[0].find(
                  "Invalid foreign language code in KORLANGUAGE"),
              std::string::npos);
    EXPECT_FALSE(kor::lang_active());
  }
}

TEST_F(LanguageFile, ProgramsAreNumberedBySystemAndName) {
  ASSERT_EQ(kor::lang_open(), 1);
  kor::lang_set_program("", "/src/sales/order.spl");
  EXPECT_EQ(kor::lang_program_number(), 1);
  kor::lang_set_program("", "/src/sales/invoice.spl");
  EXPECT_EQ(kor::lang_program_number(), 2);
  kor::lang_set_program("", "/elsewhere/sales/order.spl");  // the same system and name
  EXPECT_EQ(kor::lang_program_number(), 1);
  kor::lang_set_program("stock", "/src/sales/order.spl");  // -p names the system
  EXPECT_EQ(kor::lang_program_number(), 3);
  // Without a directory the current directory's name is the system.
  fs::path here = fs::current_path();
  fs::create_directories(dir.file("sales"));
  fs::current_path(dir.file("sales"));
  kor::lang_set_program("", "order.spl");
  fs::current_path(here);
  EXPECT_EQ(kor::lang_program_number(), 1);
  // Registrations last.
  kor::lang_close();
  ASSERT_EQ(kor::lang_open(), 1);
  kor::lang_set_program("", "x/sales/invoice.spl");
  EXPECT_EQ(kor::lang_program_number(), 2);
  kor::lang_set_program("", "x/sales/new.spl");
  EXPECT_EQ(kor::lang_program_number(), 4);
}

// A register whose number index runs upwards (not the layout korcmp
// makes): the highest number is never found, so every try is refused.
TEST_F(LanguageFile, TenRefusedInsertsLeaveTheModuleInactive) {
  kor::field_definition fields[] = {{"sp_sys", 10, 'A', 1, 0, 0},
                                    {"sp_prog", 10, 'A', 1, 0, 0},
                                    {"sp_prog_id", 0x2100, 'N', 1, 0, 0}};
  kor::key_definition keys[] = {{{{"sp_sys", 0}, {"sp_prog", 0}}, 0}, {{{"sp_prog_id", 0}}, 0}};
  kor::file_definition def{"LANGPROG", 'I', '4', 0};
  std::string path = dir.file("LANGPROG");
  auto seg = kor::define_file(path.c_str(), def, fields, 3, keys, 2);
  ASSERT_TRUE(seg);
  std::vector<kor::key_desc> kd = kor::make_key_desc(*seg);
  int h = kor::file_call(kor::op_open, kor::open_create, 0, path.data(), 24, kd.data(), 2, *seg);
  ASSERT_GE(h, 0);
  for (int n = 1; n <= 20; ++n) {
    unsigned char rec[24];
    std::memset(rec, ' ', sizeof rec);
    std::string prog = "p" + std::to_string(n);
    std::memcpy(rec + kor::lang::kSysAt, "sys", 3);
    std::memcpy(rec + kor::lang::kProgAt, prog.data(), prog.size());
    kor::lang::put_number(rec + kor::lang::kProgIdAt, n);
    ASSERT_EQ(kor::file_call(kor::op_insert, 0, h, rec, 24, kd.data(), 1, *seg), 0);
  }
  kor::file_call(kor::op_close, 0, h, nullptr, 24, kd.data(), 1, *seg);

  ASSERT_EQ(kor::lang_open(), 1);
  kor::lang_set_program("sys", "new.spl");
  EXPECT_FALSE(kor::lang_active());
  auto shown = services.screen.calls_of("display_message");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Can't insert new system/program entry for language conversion"),
            std::string::npos);
  EXPECT_EQ(kor::lang_translate("Total", 'D'), "Total");  // nothing looked up
  // The next program registered before is current again.
  kor::lang_set_program("sys", "p7.spl");
  EXPECT_TRUE(kor::lang_active());
  EXPECT_EQ(kor::lang_program_number(), 7);
}

TEST(LanguageLayout, LocalTexts) {
  struct Case {
    std::string text;
    char kind;
    bool kept;
    std::string local;  // trailing blanks cut
  };
  const Case cases[] = {
      {"Customer", 'D', true, "Customer"},
      {"abc   :", 'D', true, "abc:"},
      {"abc   :", 'M', true, "abc   :"},
      {"abc : ", 'D', true, "abc :"},   // blanks after the ':': left alone
      {"12.50 - 3%", 'D', false, ""},
      {"", 'D', false, ""},
      {std::string(80, 'x'), 'D', true, std::string(80, 'x')},
      {std::string(81, 'x'), 'D', false, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(kor::lang_local_layout(c.text, c.kind, out), c.kept) << c.text;
    if (!c.kept) continue;
    EXPECT_EQ(out.size(), 80u);
    out.erase(out.find_last_not_of(' ') + 1);
    EXPECT_EQ(out, c.local) << c.text;
  }
}

TEST_F(LanguageFile, LookupAndStore) {
  ASSERT_EQ(kor::lang_open(), 1);
  kor::lang_set_program("", "/src/sales/order.spl");
  // A missing entry comes back untranslated and is inserted blank.
  EXPECT_EQ(kor::lang_translate("abcd   :", 'D'), "abcd   :");
  EXPECT_FALSE(kor::lang_translated());
  // A shared translation: laid out like the local text.
  EXPECT_EQ(kor::lang_store("abcd   :", "xyz:", 'D'), 0);
  EXPECT_EQ(kor::lang_translate("abcd   :", 'D'), "xyz    :");
  EXPECT_TRUE(kor::lang_translated());
  EXPECT_FALSE(kor::lang_program_specific());
  // The same local text as another kind is another entry; its trailing
  // blanks come back.
  EXPECT_EQ(kor::lang_translate("Name  ", 'M'), "Name  ");
  EXPECT_EQ(kor::lang_store("Name", "Nom", 'M'), 0);
  EXPECT_EQ(kor::lang_translate("Name  ", 'M'), "Nom  ");
  // Another program sees the shared entry too.
  kor::lang_set_program("", "/src/sales/invoice.spl");
  EXPECT_EQ(kor::lang_translate("abcd   :", 'D'), "xyz    :");
  // Texts never looked up or stored.
  std::string long_text(81, 'a');
  EXPECT_EQ(kor::lang_translate(long_text, 'D'), long_text);
  EXPECT_FALSE(kor::lang_translated());
  EXPECT_EQ(kor::lang_store(long_text, "x", 'D'), -1);
  EXPECT_EQ(kor::lang_translate("12.50 - 3%", 'D'), "12.50 - 3%");
  EXPECT_EQ(kor::lang_store("12.50 - 3%", "x", 'D'), -1);
  EXPECT_EQ(kor::lang_store("Name", std::string(81, 'n'), 'M'), -1);
  EXPECT_TRUE(services.screen.calls_of("display_message").empty());
}

// An entry written as the language pass or the painter leaves it.
struct Entry {
  unsigned char rec[kor::kLangTextRecord];
  Entry(int32_t number, char kind, const std::string& local, const std::string& foreign) {
    std::memset(rec, ' ', sizeof rec);
    kor::lang::put_number(rec + kor::lang::kIdAt, number);
    rec[kor::lang::kKindAt] = static_cast<unsigned char>(kind);
    std::memcpy(rec + kor::lang::kLocalAt, local.data(), local.size());
    std::memcpy(rec + kor::lang::kForeignAt, foreign.data(), foreign.size());
  }
  bool insert() { return kor::lang::state().texts.call(kor::op_insert, 0, rec, 1) == 0; }
  bool read() { return kor::lang::state().texts.call(kor::op_read, 0, rec, 1) == 0; }
  std::string foreign() const {
    std::string f(reinterpret_cast<const char *>(rec) + kor::lang::kForeignAt, 80);
    return f.erase(f.find_last_not_of(' ') + 1);
  }
};

TEST_F(LanguageFile, TheProgramsOwnEntryWins) {
  ASSERT_EQ(kor::lang_open(), 1);
  kor::lang_set_program("", "/src/sales/order.spl");
  EXPECT_EQ(kor::lang_translate("Total", 'D'), "Total");
  Entry fresh(1, 'D', "Total", "");
  ASSERT_TRUE(fresh.read());  // inserted blank, marked used
  EXPECT_EQ(fresh.rec[kor::lang::kRefAt], 'Y');
  EXPECT_EQ(fresh.foreign(), "");
  // A store after a lookup without an own translation: the blank own
  // entry goes, the shared one holds the translation.
  EXPECT_EQ(kor::lang_store("Total", "Somme", 'D'), 0);
  EXPECT_FALSE(Entry(1, 'D', "Total", "").read());
  Entry shared(0, 'D', "Total", "");
  ASSERT_TRUE(shared.read());
  EXPECT_EQ(shared.foreign(), "Somme");
  // The program's own translation wins over the shared one; a store then
  // changes the program's own.
  ASSERT_TRUE(Entry(1, 'D', "Total", "Le total").insert());
  EXPECT_EQ(kor::lang_translate("Total", 'D'), "Le total");
  EXPECT_TRUE(kor::lang_program_specific());
  EXPECT_EQ(kor::lang_store("Total", "Total general", 'D'), 0);
  EXPECT_EQ(kor::lang_translate("Total", 'D'), "Total general");
  ASSERT_TRUE(shared.read());
  EXPECT_EQ(shared.foreign(), "Somme");
  // A blank own entry of another program is deleted once the shared
  // translation answered.
  kor::lang_set_program("", "/src/sales/invoice.spl");
  ASSERT_TRUE(Entry(2, 'D', "Total", "").insert());
  EXPECT_EQ(kor::lang_translate("Total", 'D'), "Somme");
  EXPECT_FALSE(kor::lang_program_specific());
  EXPECT_FALSE(Entry(2, 'D', "Total", "").read());
}

}  // namespace

namespace {

// A caller that opens the file afresh before each store sets the switch
// itself: on, the translation is the program's own; off, it is shared
// and the program's own entry of the text goes.
TEST_F(LanguageFile, TheSwitchSetBeforeAStore) {
  ASSERT_EQ(kor::lang_open(), 1);
  kor::lang_set_program("", "/src/sales/order.spl");
  kor::lang_set_program_specific(true);
  EXPECT_EQ(kor::lang_store("Total", "Le total", 'D'), 0);
  EXPECT_TRUE(Entry(1, 'D', "Total", "").read());
  EXPECT_FALSE(Entry(0, 'D', "Total", "").read());
  kor::lang_close();
  EXPECT_FALSE(kor::lang_program_specific());
  ASSERT_EQ(kor::lang_open(), 1);
  kor::lang_set_program("", "/src/sales/invoice.spl");
  EXPECT_EQ(kor::lang_translate("Total", 'D'), "Total");
  kor::lang_set_program("", "/src/sales/order.spl");
  EXPECT_EQ(kor::lang_translate("Total", 'D'), "Le total");
  kor::lang_close();
  ASSERT_EQ(kor::lang_open(), 1);
  kor::lang_set_program("", "/src/sales/order.spl");
  kor::lang_set_program_specific(false);
  EXPECT_EQ(kor::lang_store("Total", "Somme", 'D'), 0);
  EXPECT_FALSE(Entry(1, 'D', "Total", "").read());
  Entry shared(0, 'D', "Total", "");
  ASSERT_TRUE(shared.read());
  EXPECT_EQ(shared.foreign(), "Somme");
}

}  // namespace
