// The key store's keys as the settings and saved views use them: the
// machine's hive in the installation, values by index within buffer
// limits, subkeys in the registry's order, deleting a key with all below
// it, and several values in one write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "runtime/base/install/install.h"
#include "runtime/base/platform/key_store.h"
#include "runtime/base/platform/registry.h"
#include "tests/runtime/base/platform/store_fixture.h"
#include "tests/support/install.h"

using namespace kor;

namespace {

using KeyStore = OwnKeyStore;

// The tests write keys and values, then check the result through a freshly read store, the files'
// text or the count of file replacements. Each hive has its own file: the machine's in the
// installation, the current user's in a file of their own. A key_store is a snapshot, so a test
// has to read it again after a write to see the change. Both routes in are used, slash paths
// through registry_set and backslash keys through set_key_values.
TEST_F(KeyStore, AMachineValueLandsInTheInstallationNotTheUsersFile) {
  ASSERT_EQ(registry_set("/HKEY_LOCAL_MACHINE/Software/KORVEL/Environment/KORTEST", "m"), 1);
  ASSERT_EQ(registry_set("/HKEY_CURRENT_USER/Software/KORVEL/Settings/calc_prec", "4"), 1);
  std::string machine = kor_test::read_file(machine_file());
  std::string user = kor_test::read_file(user_file());
  // The slash path is stored as a backslash key in brackets, and its last part becomes the value's
  // name, followed by the type "sz" and the data.
  EXPECT_NE(machine.find("[HKEY_LOCAL_MACHINE\\Software\\KORVEL\\Environment]\nKORTEST=sz:m\n"),
            std::string::npos) << machine;
  EXPECT_EQ(machine.find("HKEY_CURRENT_USER"), std::string::npos);
  EXPECT_EQ(user.find("HKEY_LOCAL_MACHINE"), std::string::npos) << user;
  struct stat st;
  ASSERT_EQ(stat(machine_file().c_str(), &st), 0);
  // Everyone may read the machine's file, but the user's own file is closed to others.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(stat(user_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  char buf[16];
  // The length includes the closing zero: "m" takes 2 bytes.
  EXPECT_EQ(registry_get("/HKEY_LOCAL_MACHINE/Software/KORVEL/Environment/KORTEST", buf, 16), 2);
  EXPECT_STREQ(buf, "m");
}

TEST_F(KeyStore, AnUnwritableMachineFileFailsTheWriteWithoutFallingBack) {
  // rmdir removes only an empty directory, so this has to come before anything is written to the
  // machine's hive.
  rmdir(dir.file("inst/lib").c_str());  // an installation without its lib/
  EXPECT_EQ(registry_set("/HKEY_LOCAL_MACHINE/Software/X/v", "1"), 0);
  EXPECT_FALSE(set_key_values("HKEY_LOCAL_MACHINE\\Software\\X", {{"v", "1"}}));
  // A fallback would look like success to the caller while leaving a machine setting visible to
  // one user only.
  EXPECT_EQ(kor_test::read_file(user_file()), "");  // nothing went to the user's file
}

TEST_F(KeyStore, ValuesByIndexEndAtTheFirstThatDoesNotFit) {
  const std::string key = "HKEY_CURRENT_USER\\Software\\KORVEL\\Settings";
  // The names sit on both sides of the 50-byte name limit: 49 characters and the zero just fit, 50
  // do not. "after" would fit by itself, but a caller that stops at the first false never gets to
  // it.
  ASSERT_TRUE(set_key_values(key, {{"a", "1"},
                                   {std::string(49, 'n'), "49-character name"},
                                   {std::string(50, 'n'), "50-character name"},
                                   {"after", "not read"}}));
  key_store store = read_key_store(store_file_for(key));
  store_value v;
  ASSERT_TRUE(enum_key_value(store, key, 0, 50, 300, v));
  EXPECT_EQ(v.name, "a");
  EXPECT_EQ(v.data, "1");
  ASSERT_TRUE(enum_key_value(store, key, 1, 50, 300, v));
  EXPECT_EQ(v.data, "49-character name");
  EXPECT_FALSE(enum_key_value(store, key, 2, 50, 300, v));  // 50 characters and the zero
  EXPECT_TRUE(enum_key_value(store, key, 2, 299, 1023, v));  // the views' larger limits
  // The four values have indexes 0 to 3, so 4 is the first past the end.
  EXPECT_FALSE(enum_key_value(store, key, 4, 299, 1023, v));  // past the last
  EXPECT_FALSE(enum_key_value(store, key + "\\None", 0, 50, 300, v));

  ASSERT_TRUE(set_key_values(key, {{"a", std::string(299, 'd')}}));
  // The earlier snapshot still holds the old data for "a"; without this read the check would test
  // the wrong value.
  store = read_key_store(store_file_for(key));
  EXPECT_TRUE(enum_key_value(store, key, 0, 50, 300, v));  // 300 bytes with the zero
  // One character more than before: 300 and the zero make 301 bytes, over the limit of 300 but
  // well within 1023 below.
  ASSERT_TRUE(set_key_values(key, {{"a", std::string(300, 'd')}}));
  store = read_key_store(store_file_for(key));
  EXPECT_FALSE(enum_key_value(store, key, 0, 50, 300, v));
  EXPECT_TRUE(enum_key_value(store, key, 0, 50, 1023, v));
}

TEST_F(KeyStore, SubkeysListInTheRegistrysOrderIgnoringCase) {
  const std::string key = "HKEY_CURRENT_USER\\Software\\KORVEL\\ScreenSettings";
  for (const char *name : {"b", "A", "c"})
    ASSERT_TRUE(set_key_values(key + "\\" + name, {{"v", name}}));
  ASSERT_TRUE(set_key_values(key + "\\b\\deeper", {{"w", "x"}}));
  // D gets no value of its own, only a key below it, and must still be listed as a subkey.
  ASSERT_TRUE(set_key_values(key + "\\D\\only-below", {{"w", "x"}}));
  key_store store = read_key_store(store_file_for(key));
  // Comparing bytes would give A, D, b, c, since capitals sort before small letters. "deeper" is
  // missing because only direct subkeys are listed.
  EXPECT_EQ(key_subkeys(store, key), (std::vector<std::string>{"A", "b", "c", "D"}));
  EXPECT_EQ(key_subkeys(store, key + "\\B"), std::vector<std::string>{"deeper"});
  EXPECT_TRUE(key_subkeys(store, key + "\\c").empty());
}

TEST_F(KeyStore, DeletingAKeyTakesAllBelowItAndNothingBeside) {
  const std::string key = "HKEY_CURRENT_USER\\Software\\KORVEL\\ScreenSettings\\prog\\screen";
  ASSERT_TRUE(set_key_values(key + "\\View1", {{"SortCols", "1/1 "}}));
  ASSERT_TRUE(set_key_values(key + "\\View1\\Inner", {{"x", "y"}}));
  // View10 begins with the same letters as View1, so a delete that matched the bare prefix,
  // without the separator, would take it too.
  ASSERT_TRUE(set_key_values(key + "\\View10", {{"SortCols", "2/0 "}}));
  // The key is given in another case than it was stored in and must still be found.
  EXPECT_TRUE(delete_key_tree(key + "\\view1"));
  key_store store = read_key_store(store_file_for(key));
  EXPECT_EQ(store.find_key(key + "\\View1"), nullptr);
  EXPECT_EQ(store.find_key(key + "\\View1\\Inner"), nullptr);
  ASSERT_NE(store.find_key(key + "\\View10"), nullptr);
  EXPECT_EQ(key_subkeys(store, key), std::vector<std::string>{"View10"});
  EXPECT_FALSE(delete_key_tree(key + "\\View1"));  // gone already
}

TEST_F(KeyStore, StoringTheValuesAlreadyThereWritesNothing) {
  const std::string key = "HKEY_CURRENT_USER\\Software\\KORVEL\\Settings\\Toolbar";
  ASSERT_TRUE(set_key_values(key, {{"ToolBar", "1"}, {"StatusBar", "1"}}));
  std::string stored = kor_test::read_file(user_file());
  // Later checks compare with this starting count, because the counter may already have moved on,
  // here through the first write.
  int before = key_store_replacements();
  EXPECT_TRUE(set_key_values(key, {{"ToolBar", "1"}, {"StatusBar", "1"}}));
  EXPECT_EQ(key_store_replacements(), before);
  EXPECT_EQ(kor_test::read_file(user_file()), stored);
  // One of the two values differs, which is enough to replace the file, and it is replaced once
  // for both.
  EXPECT_TRUE(set_key_values(key, {{"ToolBar", "0"}, {"StatusBar", "1"}}));
  EXPECT_EQ(key_store_replacements(), before + 1);
  key_store store = read_key_store();
  store_key *k = store.find_key(key);
  ASSERT_NE(k, nullptr);
  ASSERT_NE(find_value(*k, "ToolBar"), nullptr);
  EXPECT_EQ(find_value(*k, "ToolBar")->data, "0");
}

TEST_F(KeyStore, TwelveValuesInOneChangeAreOneRename) {
  std::vector<std::pair<std::string, std::string>> values;
  for (int i = 0; i < 12; ++i) values.emplace_back("v" + std::to_string(i), std::to_string(i));
  int before = key_store_replacements();
  ASSERT_TRUE(set_key_values("HKEY_CURRENT_USER\\Software\\KORVEL\\Color", values));
  // Writing value by value would raise the count by 12. A single replacement also means that a
  // reader finds either none of the new values or all of them.
  EXPECT_EQ(key_store_replacements(), before + 1);
  key_store store = read_key_store();
  const store_key *k = store.find_key("HKEY_CURRENT_USER\\Software\\KORVEL\\Color");
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->values.size(), 12u);
  // Values keep the order they were given in, so the last one sits at index 11.
  EXPECT_EQ(k->values[11].name, "v11");
  EXPECT_EQ(k->values[11].data, "11");
}

}  // namespace
