// The manager settings file as bytes before and after: lookups across
// sections, replaced, inserted and removed keys, new sections, values cut
// to their buffers, the defaults of the personal settings, the personal
// default form lists, and writes that fail leaving the old file whole.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/base/install/user.h"
#include "tests/tools/report_manager/manager_fixture.h"
#include "tools/report_manager/personal_defaults.h"
#include "tools/report_manager/settings.h"

namespace {

namespace rm = kor::report_manager;

class Settings : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    const char *k = std::getenv("KORVEL");
    saved_korvel = k ? k : "";
    had_korvel = k != nullptr;
    setenv("KORVEL", dir.path().c_str(), 1);
    unsetenv("KORPRINT_CONFIRM_REPRINT");
    mkdir(dir.file("lib").c_str(), 0755);
    rm::manager().program_name = "korprint";
    rm::append_string(rm::manager().printer_list, "lp1", 25, 10);
    rm::append_string(rm::manager().printer_list, "lp2", 25, 10);
  }
  void TearDown() override {
    rm::ini_drop();
    rm::free_personal_forms();
    rm::free_strings(rm::manager().printer_list);
    if (had_korvel) setenv("KORVEL", saved_korvel.c_str(), 1);
    else unsetenv("KORVEL");
    ManagerTest::TearDown();
  }
  std::string personal() const { return dir.file("lib/korvel_" + kor::login_name() + ".ini"); }
  std::string get(const char *section, const char *key, const char *dflt = "-", int size = 64) {
    std::string buf(static_cast<size_t>(size), 'x');
    int n = rm::ini_get(section, key, dflt, buf.data(), size);
    rm::ini_get(nullptr, nullptr, nullptr, nullptr, 0);
    std::string value = buf.c_str();
    EXPECT_EQ(n, static_cast<int>(value.size())) << key;
    return value;
  }
  std::string saved_korvel;
  bool had_korvel = false;
};

TEST_F(Settings, Lookups) {
  struct {
    const char *file, *section, *key, *want;
  } cases[] = {
      // The program's section ends at its empty line.
      {"[korprint]\nList Sort=D\n\n[other]\nList Sort=U\n", "korprint", "List Sort", "D"},
      // Without the empty line, the next section's keys still count.
      {"[korprint]\nList Filter=N\n[other]\nList Sort=U\n", "korprint", "List Sort", "U"},
      {"[korprint]\nList Filter=N\n\n[other]\nList Sort=U\n", "korprint", "List Sort", "-"},
      {"  [korprint] rest\n\tList Sort=D\tnote\n", "korprint", "List Sort", "D"},
      {"[korprint]\r\nList Sort=D\r\n", "korprint", "List Sort", "D"},
      {"[Korprint]\nList Sort=D\n", "korprint", "List Sort", "-"},
      {"[Global]\nPrinter = x\n", "Global", "Printer", "-"},
      {"[Global]\nPrinter=\n", "Global", "Printer", ""},
      {"[Global]\n; Printer=lp9\nPrinter=lp2\n", "Global", "Printer", "lp2"},
  };
  for (auto& c : cases) {
    dir.write("lib/korvel.ini", c.file);
    EXPECT_EQ(get(c.section, c.key), c.want) << c.file;
  }
  // The personal file, once it exists, is the one read.
  dir.write("lib/korvel.ini", "[Global]\nPrinter=lp1\n");
  EXPECT_EQ(get("Global", "Printer"), "lp1");
  dir.write("lib/korvel_" + kor::login_name() + ".ini", "[Global]\nPrinter=lp2\n");
  EXPECT_EQ(get("Global", "Printer"), "lp2");
  // A value longer than the buffer is cut to its size less one.
  dir.write("lib/korvel_" + kor::login_name() + ".ini", "[Global]\nPrinter=abcdefghijklmnopqrst\n");
  EXPECT_EQ(get("Global", "Printer", "-", 16), "abcdefghijklmno");
  EXPECT_EQ(get("Global", "Printer", "0123456789abcdefghij", 16).size(), 15u);
}

TEST_F(Settings, Updates) {
  struct {
    const char *before;
    const char *section, *key, *value;
    const char *after;
  } cases[] = {
      // A key that exists is replaced in its place.
      {"[korprint]\n; mine\nList Sort=U\nDefault Scale=80\n\n[Global]\nPrinter=lp1\n",
       "korprint", "List Sort", "D",
       "[korprint]\n; mine\nList Sort=D\nDefault Scale=80\n\n[Global]\nPrinter=lp1\n"},
      // A new key goes before the empty line that ends its section.
      {"[korprint]\nList Sort=U\n\n[Global]\nPrinter=lp1\n", "korprint", "Default Scale", "90",
       "[korprint]\nList Sort=U\nDefault Scale=90\n\n[Global]\nPrinter=lp1\n"},
      // ... or at the end when the section runs to the end.
      {"[korprint]\nList Sort=U\n", "korprint", "Default Scale", "90",
       "[korprint]\nList Sort=U\nDefault Scale=90\n"},
      // A new section: an empty line, the header and the key at the end.
      {"[Global]\nPrinter=lp1\n", "korprint", "List Sort", "D",
       "[Global]\nPrinter=lp1\n\n[korprint]\nList Sort=D\n"},
      {"", "korprint", "List Sort", "D", "[korprint]\nList Sort=D\n"},
      // Removing the last key leaves no empty lines at the end.
      {"[Global]\nPrinter=lp1\n\n[korprint]\nList Sort=D\n\n\n", "korprint", "List Sort", nullptr,
       "[Global]\nPrinter=lp1\n\n[korprint]\n"},
      // Removing a section takes its header, its lines and its empty line.
      {"[korprint]\nList Sort=D\n\n[Global]\nPrinter=lp1\n", "korprint", nullptr, nullptr,
       "[Global]\nPrinter=lp1\n"},
      // Removing what is not there changes nothing.
      {"[Global]\nPrinter=lp1\n", "korprint", "List Sort", nullptr, "[Global]\nPrinter=lp1\n"},
  };
  for (auto& c : cases) {
    kor_test::write_file(personal(), c.before);
    rm::ini_put(c.section, c.key, c.value);
    EXPECT_EQ(rm::ini_put(nullptr, nullptr, nullptr), 1) << c.before;
    EXPECT_EQ(kor_test::read_file(personal()), c.after) << c.before;
  }
  // Writes go to the personal file; the global one is only read.
  unlink(personal().c_str());
  dir.write("lib/korvel.ini", "[Global]\nPrinter=lp1\n");
  rm::ini_put("Global", "Printer", "lp2");
  EXPECT_EQ(rm::ini_put(nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(kor_test::read_file(personal()), "[Global]\nPrinter=lp2\n");
  EXPECT_EQ(kor_test::read_file(dir.file("lib/korvel.ini")), "[Global]\nPrinter=lp1\n");
  // Without a cache nothing is written.
  EXPECT_EQ(rm::ini_put(nullptr, nullptr, nullptr), 0);
}

TEST_F(Settings, ListFields) {
  struct {
    const char *text;
    int n;
    const char *want;
  } cases[] = {
      {"3,invoice,laser,\"Invoice, plain\",Y,hplj,", 3, "Invoice, plain"},
      {"3,invoice,laser,\"Invoice, plain\",Y,hplj,", 5, "hplj"},
      {"3,invoice,laser,\"Invoice, plain\",Y,hplj,", 6, ""},
      {"3,invoice,laser,\"Invoice, plain\",Y,hplj,", 9, ""},
      {"  a,'b,c',d", 1, "b,c"},
      {"  a,'b,c',d", 2, "d"},
      {"a,b\tc,d", 2, ""},
  };
  for (auto& c : cases) {
    char buf[64] = "junk";
    EXPECT_EQ(rm::list_field(c.text, buf, sizeof buf, ',', c.n), static_cast<int>(std::strlen(c.want)));
    EXPECT_STREQ(buf, c.want) << c.text << " " << c.n;
  }
  char small[4];
  EXPECT_EQ(rm::list_field("abcdef", small, sizeof small, ',', 0), 3);
  EXPECT_STREQ(small, "abc");
}

TEST_F(Settings, PersonalDefaults) {
  // No file: the defaults, the first printer, Confirm Reprint from the
  // environment only for a Y or N.
  rm::load_personal_defaults();
  const rm::manager_settings& s = rm::settings();
  EXPECT_EQ(s.default_printer, "lp1");
  EXPECT_EQ(s.list_sort, "U");
  EXPECT_EQ(s.list_filter, "Y");
  EXPECT_EQ(s.print_option_first, "Y");
  EXPECT_EQ(s.confirm_reprint, "N");
  EXPECT_EQ(s.review_scale, 80);
  EXPECT_EQ(rm::manager().current.form, "<none>");
  EXPECT_EQ(rm::manager().current.printer, "lp1");
  setenv("KORPRINT_CONFIRM_REPRINT", "yes", 1);
  rm::load_personal_defaults();
  EXPECT_EQ(s.confirm_reprint, "N");
  setenv("KORPRINT_CONFIRM_REPRINT", "Yes", 1);
  rm::load_personal_defaults();
  EXPECT_EQ(s.confirm_reprint, "Yes");

  kor_test::write_file(personal(), "[Global]\nPrinter=lp2\n\n[korprint]\nList Sort=D\n"
                                   "List Filter=N\nPrint Option First=N\nConfirm Reprint=Y\n"
                                   "Default Scale=65\nForm Id=3,,5\nForm Name=invoice,,cheque\n");
  rm::load_personal_defaults();
  EXPECT_EQ(s.default_printer, "lp2");
  EXPECT_EQ(s.list_sort, "D");
  EXPECT_EQ(s.list_filter, "N");
  EXPECT_EQ(s.print_option_first, "N");
  EXPECT_EQ(s.confirm_reprint, "Y");
  EXPECT_EQ(s.review_scale, 65);
  EXPECT_EQ(rm::manager().current.printer, "lp2");
  // The list ends at the empty field.
  ASSERT_NE(rm::personal_form_at(0), nullptr);
  EXPECT_EQ(rm::personal_form_at(0)->number, 3);
  EXPECT_EQ(rm::personal_form_at(0)->name, "invoice");
  EXPECT_EQ(rm::personal_form_at(1), nullptr);

  // KORVEL not set: the defaults, and nothing can be saved.
  unsetenv("KORVEL");
  rm::load_personal_defaults();
  EXPECT_EQ(s.default_printer, "lp1");
  EXPECT_EQ(s.list_sort, "U");
  rm::ini_put("Global", "Printer", "lp2");
  EXPECT_EQ(rm::ini_put(nullptr, nullptr, nullptr), 0);
}

TEST_F(Settings, JoinedFormListsStayPaired) {
  rm::manager_settings& s = rm::settings();
  s.personal_forms = kor::array_new(10, sizeof(rm::personal_form *), 3);
  // Names of 1000 characters: four fit in 4095 (with their commas), the
  // fifth does not, and its number is left out with it.
  for (int i = 1; i <= 5; ++i) {
    auto *f = new rm::personal_form{i, std::string(1000, static_cast<char>('a' + i))};
    kor::array_append(s.personal_forms, &f);
  }
  std::string ids, names;
  rm::join_personal_forms(ids, names);
  EXPECT_EQ(ids, "1,2,3,4");
  EXPECT_EQ(names.size(), 4003u);
  EXPECT_EQ(names.substr(0, 1001), std::string(1000, 'b') + ",");
  rm::put_personal_forms();
  EXPECT_EQ(rm::ini_put(nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(kor_test::read_file(personal()),
            "[korprint]\nForm Id=1,2,3,4\nForm Name=" + names + "\n");
  // An empty list removes both keys.
  rm::free_personal_forms();
  rm::put_personal_forms();
  EXPECT_EQ(rm::ini_put(nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(kor_test::read_file(personal()), "[korprint]\n");
}

// In a child: lib/ made unwritable (a read-only mount over it for root,
// its mode for others), a save; 0 when the save failed and left the file
// as it was, 77 when lib/ cannot be made unwritable here.
int save_into_unwritable_lib(const std::string& lib, const std::string& file) {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(lib.c_str(), lib.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, lib.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      return 77;
  } else if (chmod(lib.c_str(), 0555) != 0) {
    return 77;
  }
  rm::ini_put("Global", "Printer", "lp2");
  int saved = rm::ini_put(nullptr, nullptr, nullptr);
  if (geteuid() != 0) chmod(lib.c_str(), 0755);
  if (saved != 0) return 1;
  if (kor_test::read_file(file) != "[Global]\nPrinter=lp1\n") return 2;
  return 0;
}

TEST_F(Settings, AFailedSaveLeavesTheOldFile) {
  kor_test::write_file(personal(), "[Global]\nPrinter=lp1\n");
  pid_t pid = fork();
  if (pid == 0) _exit(save_into_unwritable_lib(dir.file("lib"), personal()));
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "lib/ cannot be made unwritable here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(kor_test::read_file(personal()), "[Global]\nPrinter=lp1\n");
}

}  // namespace
