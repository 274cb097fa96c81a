// Registry values by path over the key store: hives, keys against values,
// default values, expansion, the length limit, deleting, the file's text,
// and two programs writing at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/base/install/install.h"
#include "runtime/base/platform/key_store.h"
#include "runtime/base/platform/registry.h"
#include "tests/runtime/base/platform/store_fixture.h"
#include "tests/support/install.h"

using namespace kor;

namespace {

struct Registry : OwnKeyStore {
  std::string get(const char *path, int size = 2048) {
    std::string buf(size, '\0');
    int n = registry_get(path, buf.data(), size);
    return n ? std::string(buf.c_str()) : "<none>";
  }
};

TEST_F(Registry, KeysAgainstValuesInTheCurrentUsersHive) {
  ASSERT_EQ(registry_set("/HKEY_CURRENT_USER/Software/X", "value X"), 1);
  EXPECT_EQ(get("/hkey_current_user/software/x"), "value X");  // X is a value of Software
  // The separator at the end makes X a key and sets its default value. The value X in Software is
  // still there, but from now on reading the path finds the key first.
  ASSERT_EQ(registry_set("\\HKEY_CURRENT_USER\\Software\\X\\", "default of X"), 1);
  EXPECT_EQ(get("/hkey_current_user/software/x"), "default of X");  // now X is a key
  EXPECT_EQ(get("//HKEY_CURRENT_USER//Software/X/"), "default of X");
  EXPECT_EQ(get("/HKEY_CURRENT_USER/Software/Y/Z"), "<none>");  // a missing key on the way
}

TEST_F(Registry, UnknownHivesFailEveryOperation) {
  char buf[16];
  // The hive's name must be written in full, and a path without a hive fails as well.
  for (const char *path : {"/HKCU/Software/A", "/HKEY_OTHER/Software/A", "", "/"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(registry_set(path, "x"), 0);
    EXPECT_EQ(registry_get(path, buf, sizeof buf), 0);
    EXPECT_EQ(registry_delete(path), 0);
  }
  EXPECT_EQ(kor_test::read_file(key_store_file()), "");  // nothing was written
}

TEST_F(Registry, WritingMakesTheMissingKeys) {
  ASSERT_EQ(registry_set("/HKEY_LOCAL_MACHINE/Software/A/B/C", "deep"), 1);
  EXPECT_EQ(get("/HKEY_LOCAL_MACHINE/Software/A/B/C"), "deep");
  key_store s = read_key_store(machine_store_file());
  EXPECT_NE(s.find_key("HKEY_LOCAL_MACHINE\\Software\\A"), nullptr);
  EXPECT_NE(s.find_key("HKEY_LOCAL_MACHINE\\Software\\A\\B"), nullptr);
  // Each key on the way is written out, even Software and A, which hold no values. C is the last
  // part of the path, so it is a value and not a key.
  EXPECT_EQ(kor_test::read_file(dir.file("inst/lib/registry.ini")),
            "; KORVEL key store\n\n"
            "[HKEY_LOCAL_MACHINE\\Software]\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\A]\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\A\\B]\n"
            "C=sz:deep\n");
  ASSERT_EQ(registry_set("/HKEY_LOCAL_MACHINE/software/a/b/c", "again"), 1);  // same value
  // Still Software, A and B: the path in small letters must find the existing keys, not add three
  // more.
  EXPECT_EQ(read_key_store(machine_store_file()).keys.size(), 3u);
  EXPECT_EQ(get("/HKEY_LOCAL_MACHINE/Software/A/B/C"), "again");
}

TEST_F(Registry, LengthsCountTheZeroAndLongValuesAreNotRead) {
  // The limit counts the zero, so the longest readable value has kRegistryValueMax - 1 characters
  // and the second string is over by one byte.
  std::string ok(kRegistryValueMax - 1, 'a'), too_long(kRegistryValueMax, 'b');
  registry_set("/HKEY_USERS/v/ok", ok.c_str());
  registry_set("/HKEY_USERS/v/long", too_long.c_str());
  char buf[2048];
  EXPECT_EQ(registry_get("/HKEY_USERS/v/ok", buf, sizeof buf), kRegistryValueMax);
  EXPECT_EQ(registry_get("/HKEY_USERS/v/long", buf, sizeof buf), 0);  // 1024 bytes with its zero
  // A short buffer cuts the value instead of failing: 5 bytes hold four letters and the zero, and
  // the length returned is what was stored in the buffer.
  EXPECT_EQ(registry_get("/HKEY_USERS/v/ok", buf, 5), 5);
  EXPECT_STREQ(buf, "aaaa");
}

TEST_F(Registry, ExpandableStringsReadExpanded) {
  setenv("KOR_REG_TEST", "/opt/m", 1);
  registry_set_expandable("/HKEY_CURRENT_USER/e/home", "%HOME%/m");
  // An unknown variable stays as written with its percent signs, and so does a single percent sign
  // without a partner.
  registry_set_expandable("/HKEY_CURRENT_USER/e/two", "%KOR_REG_TEST%:%NO_SUCH_VAR_X%:100%");
  // The same text stored as a plain string must come back unexpanded, because expansion depends on
  // the value's type and not on its content.
  registry_set("/HKEY_CURRENT_USER/e/plain", "%HOME%/m");
  EXPECT_EQ(get("/HKEY_CURRENT_USER/e/home"), std::string(std::getenv("HOME")) + "/m");
  EXPECT_EQ(get("/HKEY_CURRENT_USER/e/two"), "/opt/m:%NO_SUCH_VAR_X%:100%");
  EXPECT_EQ(get("/HKEY_CURRENT_USER/e/plain"), "%HOME%/m");
  unsetenv("KOR_REG_TEST");
}

TEST_F(Registry, DeletingAValueElseASubkey) {
  EXPECT_EQ(registry_delete("/HKEY_CURRENT_USER/X"), 0);  // no key part
  registry_set("/HKEY_CURRENT_USER/Software/K/v", "1");
  registry_set("/HKEY_CURRENT_USER/Software/K/Sub/w", "2");
  // Software has no value named K, so the path means the subkey K. It is refused while Sub exists,
  // and the next line shows that K's values are untouched.
  EXPECT_EQ(registry_delete("/HKEY_CURRENT_USER/Software/K"), 0);  // it has a subkey
  EXPECT_EQ(registry_delete("/HKEY_CURRENT_USER/Software/K/V"), 1);
  EXPECT_EQ(get("/HKEY_CURRENT_USER/Software/K/v"), "<none>");
  EXPECT_EQ(registry_delete("/HKEY_CURRENT_USER/Software/K/Sub"), 1);  // the subkey, values and all
  EXPECT_EQ(get("/HKEY_CURRENT_USER/Software/K/Sub/w"), "<none>");
  // The second delete finds neither a value nor a subkey of that name.
  EXPECT_EQ(registry_delete("/HKEY_CURRENT_USER/Software/K/Sub"), 0);
  EXPECT_EQ(registry_delete("/HKEY_CURRENT_USER/None/x"), 0);
}

TEST_F(Registry, NamesAndDataSurviveTheTextForm) {
  // These would break a simple line format: an equals sign in the name, and a newline and a
  // backslash in the data.
  registry_set("/HKEY_CURRENT_USER/t/a=b", "line1\nline2\\end");
  // A value really named "@" must stay apart from the key's default value, which is set on the
  // next line.
  registry_set("/HKEY_CURRENT_USER/t/@", "at");
  registry_set("/HKEY_CURRENT_USER/t/", "default");
  EXPECT_EQ(get("/HKEY_CURRENT_USER/t/a=b"), "line1\nline2\\end");
  EXPECT_EQ(get("/HKEY_CURRENT_USER/t/@"), "at");
  EXPECT_EQ(get("/HKEY_CURRENT_USER/t"), "default");
}

TEST_F(Registry, LinesOfOtherKindsAreKeptAcrossChanges) {
  // The file is planted by hand before any registry call, so its directory has to be made here
  // first.
  mkdir(dir.file("korvel").c_str(), 0700);
  kor_test::write_file(key_store_file(),
                       "[HKEY_CURRENT_USER\\k]\nn=dword:5\nbroken line\ns=sz:x\n");
  EXPECT_EQ(get("/HKEY_CURRENT_USER/k/n"), "<none>");  // not a string
  registry_set("/HKEY_CURRENT_USER/k/s", "y");
  std::string text = kor_test::read_file(key_store_file());
  // The dword and the unreadable line are kept in place and in order, with only the data of s
  // changed between the two reads.
  EXPECT_NE(text.find("n=dword:5\nbroken line\ns=sz:y\n"), std::string::npos) << text;
}

TEST_F(Registry, TwoProgramsWritingAtOnceLoseNothing) {
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      int failed = 0;
      for (int i = 0; i < 500; ++i) {
        std::string path = "/HKEY_CURRENT_USER/Load/p" + std::to_string(c) + "_" +
                           std::to_string(i);
        // Counts failed writes instead of using an assertion, since the child can report to the
        // parent only through its exit status.
        failed += registry_set(path.c_str(), std::to_string(i).c_str()) != 1;
      }
      // _exit skips destructors and exit handlers, so the child does not clean up the fixture or
      // finish the test run that belongs to the parent.
      _exit(failed ? 1 : 0);
    }
  }
  for (pid_t pid : children) {
    // Starts at -1 so that a failed waitpid cannot pass for a clean exit, which is status 0.
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0);
  }
  key_store s = read_key_store();
  store_key *k = s.find_key("HKEY_CURRENT_USER\\Load");
  ASSERT_NE(k, nullptr);
  // 2 programs with 500 names each. If reading, changing and replacing the file were not one step
  // between processes, one program would overwrite the other's values and the count would fall
  // short.
  EXPECT_EQ(k->values.size(), 1000u);
  EXPECT_EQ(get("/HKEY_CURRENT_USER/Load/p1_499"), "499");
}

}  // namespace
