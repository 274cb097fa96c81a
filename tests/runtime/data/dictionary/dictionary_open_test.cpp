// Opening dictionaries: the search through the three variables, the
// files dict_mask selects, the version text, and every failure with its
// message and exit.
#include "tests/runtime/data/dictionary/dict_fixture.h"

namespace dict_test {
namespace {

// SetUp() unsets the three dictionary variables before each test, so a test sets just those it
// wants searched and need not restore them.
class OpenTest : public DictionaryTest {};

TEST_F(OpenTest, UserDictionaryIsSearchedFirst) {
  std::string user = build("user", customers("User customers"));
  std::string main = build("main", customers("Customers") +
                                       "object ONLYMAIN id 2 type I\n  record NAME\n  key unique NAME\n");
  // KORDISTDICT stays unset and is passed over, so the two dictionaries are numbered 0 and 1
  // without a gap.
  setenv("KORUSRDICT", user.c_str(), 1);
  setenv("KORDICT", main.c_str(), 1);
  ASSERT_EQ(open_dictionary(nullptr, true), 0);
  ASSERT_EQ(dict_count(), 2);
  EXPECT_EQ(std::string(dict_path(0)), user);
  EXPECT_EQ(std::string(dict_path(1)), main);

  DictRec o(dk_object);
  // CUSTOMER is in both dictionaries, and the doc text tells which one answered. A search with -1
  // takes the first, while a number reads just that one.
  o.set_text("obj_name", "CUSTOMER");
  EXPECT_EQ(get_dict_object(-1, o.data(), 1), 0);
  EXPECT_EQ(o.text("obj_doc"), "User customers");
  EXPECT_EQ(get_dict_object(1, o.data(), 1), 1);
  EXPECT_EQ(o.text("obj_doc"), "Customers");
  // Dictionary 0 lacks this object, so the search goes on to 1, returns that number and makes it
  // current.
  o.set_text("obj_name", "ONLYMAIN");
  EXPECT_EQ(get_dict_object(-1, o.data(), 1), 1);
  EXPECT_EQ(dict_current(), 1);
  o.set_text("obj_name", "NOSUCH");
  EXPECT_EQ(get_dict_object(-1, o.data(), 1), -1);
  EXPECT_EQ(iserrno, st_not_found);
  // The failed search puts the current dictionary back from 1 to 0.
  EXPECT_EQ(dict_current(), 0);
}

TEST_F(OpenTest, ObjectRecordIsBigEndianInTheBufferAndLittleEndianInTheFile) {
  std::string main = build("main", customers("Customers"));
  ASSERT_EQ(open_dictionary(main.c_str(), true), 0);
  DictRec o(dk_object);
  o.set_text("obj_name", "CUSTOMER");
  ASSERT_EQ(get_dict_object(0, o.data(), 1), 0);
  // The record size is 4 + 30 + 12 x 9 = 142, or 0x8e. In the buffer its high byte comes first, at
  // offset 74.
  EXPECT_EQ(o.data()[74], 0);
  EXPECT_EQ(o.data()[75], 142);  // 4 + 30 + 12 x 9
  EXPECT_EQ(o.num("obj_recsize"), 142u);
  EXPECT_EQ(o.text("obj_type"), "I");
  EXPECT_EQ(o.text("obj_file"), "cust");

  std::string dump = drv_test::btrdump({main + "O4.btr"});
  EXPECT_NE(dump.find("record length 144,"), std::string::npos) << dump;
  // The dump row starts at 0x40 = 64, so its eleventh byte is offset 74. There the file has 8e 00,
  // the low byte first.
  EXPECT_NE(dump.find("  0040  00 00 00 00 00 00 00 00 00 00 8e 00"), std::string::npos) << dump;
}

TEST_F(OpenTest, SamePathTwiceIsOneDictionary) {
  std::string main = build("main", customers("Customers"));
  EXPECT_EQ(open_dict_files(main.c_str(), true), 0);
  // The differing read-only flag does not make it another dictionary: the call succeeds and the
  // count stays at 1.
  EXPECT_EQ(open_dict_files(main.c_str(), false), 0);
  EXPECT_EQ(dict_count(), 1);
  // The leading colon marks the dictionary as local and is not kept in its path. The flag sets it
  // apart from the first entry. The result is 0 for success, not the new dictionary's number.
  EXPECT_EQ(open_dict_files((":" + main).c_str(), true), 0);  // local: the same path
  EXPECT_EQ(dict_count(), 2);
  EXPECT_EQ(std::string(dict_path(1)), main);
  EXPECT_EQ(dict_flags(1), flag_local);
  close_dictionaries();
  EXPECT_EQ(dict_count(), 0);
  EXPECT_EQ(open_dict_files(main.c_str(), true), 0);
  EXPECT_EQ(dict_count(), 1);
}

TEST_F(OpenTest, FourthDictionaryEndsTheProgram) {
  // Four different paths, as a repeated one would count as already open. They are built before the
  // child process starts, so the child does nothing but open them.
  std::string a = build("a", customers("A")), b = build("b", customers("B")),
              c = build("c", customers("C")), d = build("d", customers("D"));
  EXPECT_EXIT(in_child([&] {
                for (const std::string& p : {a, b, c, d}) open_dict_files(p.c_str(), true);
              }),
              testing::ExitedWithCode(255), "Too many dictionaries open");
}

TEST_F(OpenTest, MissingRelationAndProgramFilesAreCreatedEmpty) {
  std::string main = build("main", customers("Customers"));
  // These three files are made again when the mask selects them, even though the dictionary is
  // opened read-only.
  for (const char *s : {"OR4.btr", "PR4.btr", "PO4.btr"}) remove_file(main + s);
  dict_mask = dict_sel_default | dict_sel_obj_rel | dict_sel_prog_rel | dict_sel_prog_obj;
  ASSERT_EQ(open_dictionary(main.c_str(), true), 0);
  for (dict_kind k : {dk_obj_rel, dk_prog_rel, dk_prog_obj}) {
    SCOPED_TRACE(dict_info(k).suffix);
    EXPECT_GE(dict_handle(0, k), 0);
    EXPECT_TRUE(std::filesystem::exists(main + dict_info(k).suffix + "4.btr"));
    DictRec r(k);
    // A start on an empty file succeeds, and only the next read reports that there is nothing.
    EXPECT_EQ(start_dict_rec(k, 0, r.data(), 1), 0);
    EXPECT_EQ(next_dict_rec(k, 0, r.data()), -1);
  }
  close_dictionaries();
  // Not selected: not created.
  remove_file(main + "PR4.btr");
  dict_mask = dict_sel_default;
  ASSERT_EQ(open_dictionary(main.c_str(), true), 0);
  EXPECT_FALSE(std::filesystem::exists(main + "PR4.btr"));
  EXPECT_EQ(dict_handle(0, dk_prog_rel), -1);
}

TEST_F(OpenTest, VersionText) {
  // The blanks at the end of the version are in the file but are dropped when it is read.
  std::string main = build("main", customers("Customers", "DEMO 1.0   "));
  std::string bare = build("bare", customers("Customers"));
  // A missing version file is no failure: the dictionary opens and its version is empty.
  remove_file(bare + "-dict.ver");
  dict_mask = dict_sel_default | dict_sel_version;
  ASSERT_EQ(open_dict_files(main.c_str(), true), 0);
  dict_mask = dict_sel_default | dict_sel_version;
  ASSERT_EQ(open_dict_files(bare.c_str(), true), 0);
  EXPECT_EQ(std::string(dict_version(0)), "DEMO 1.0");
  EXPECT_EQ(std::string(dict_version(1)), "");

  // The version is the first line without its line end and trailing blanks, cut to 19 characters.
  // Text that has no newline counts as no version at all.
  const struct {
    const char *bytes, *version;
  } cases[] = {
      {"RELEASE 2\r\nsecond line\r\n", "RELEASE 2"},
      {"DEMO 1.0      \r\n", "DEMO 1.0"},
      {"A VERY LONG VERSION TEXT INDEED\n", "A VERY LONG VERSION"},  // 19 characters
      {"no newline", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Without this the path would be found already open, and the new version file would not be
    // read.
    close_dictionaries();
    std::ofstream(bare + "-dict.ver", std::ios::binary) << c.bytes;
    dict_mask = dict_sel_default | dict_sel_version;
    ASSERT_EQ(open_dict_files(bare.c_str(), true), 0);
    EXPECT_EQ(std::string(dict_version(0)), c.version);
  }
  // Not selected: not read.
  close_dictionaries();
  dict_mask = dict_sel_default;
  ASSERT_EQ(open_dict_files(main.c_str(), true), 0);
  EXPECT_EQ(std::string(dict_version(0)), "");
}

TEST_F(OpenTest, NoVariableSetEndsTheProgram) {
  EXPECT_EXIT(in_child([] { open_dictionary(nullptr, true); }), testing::ExitedWithCode(255),
              "Dictionary \\(KORDICT\\) environments not set");
  // An empty variable and an empty path count the same as an unset variable and a null path.
  setenv("KORDICT", "", 1);
  EXPECT_EXIT(in_child([] { open_dictionary("", true); }), testing::ExitedWithCode(255),
              "Dictionary \\(KORDICT\\) environments not set");
}

TEST_F(OpenTest, MissingObjectsFile) {
  // Nothing is built under this name, so the objects file is missing and the open fails with
  // system error 2.
  std::string x = dir / "x";
  EXPECT_EXIT(in_child([&] { open_dict_files(x.c_str(), true); }), testing::ExitedWithCode(255),
              "Can't open/access dictionary '" + x + "' error 2");
  // Quiet turns the exit into a -1 with the reason in iserrno. It holds for one open only, as the
  // check of dict_quiet below shows.
  dict_quiet = true;
  EXPECT_EQ(open_dict_files(x.c_str(), true), -1);
  EXPECT_EQ(iserrno, 2);
  EXPECT_EQ(dict_count(), 0);
  EXPECT_FALSE(dict_quiet);
  EXPECT_TRUE(services.screen.calls.empty());
}

TEST_F(OpenTest, FileOfAnotherKindIsNoDictionaryFile) {
  std::string main = build("main", customers("Customers"));
  // The copy is a sound file with the layout of the records file, so the open must notice the
  // wrong definition, not a damaged file.
  std::filesystem::copy_file(main + "R4.btr", main + "O4.btr",
                             std::filesystem::copy_options::overwrite_existing);
  dict_quiet = true;
  EXPECT_EQ(open_dict_files(main.c_str(), true), -1);
  EXPECT_EQ(iserrno, st_bad_definition);
  EXPECT_EQ(dict_count(), 0);
  // The quiet open above has used up dict_quiet, so this one ends the program. Error 105 is
  // st_bad_definition.
  EXPECT_EXIT(in_child([&] { open_dict_files(main.c_str(), true); }),
              testing::ExitedWithCode(255), "Can't open/access dictionary '" + main + "' error 105");

  // For a file other than the objects file the message names that file, here K4, and gives no
  // error number.
  std::string other = build("other", customers("Other"));
  std::filesystem::copy_file(other + "O4.btr", other + "K4.btr",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EXIT(in_child([&] { open_dict_files(other.c_str(), true); }),
              testing::ExitedWithCode(255), "Can't open dictionary file '" + other + "K4'");
}

TEST_F(OpenTest, MissingFieldsFileEndsTheProgram) {
  std::string main = build("main", customers("Customers"));
  // The objects file is intact, so the open gets past it and fails at the fields file.
  remove_file(main + "F4.btr");
  EXPECT_EXIT(in_child([&] { open_dict_files(main.c_str(), true); }),
              testing::ExitedWithCode(255), "Can't open dictionary file '" + main + "F4'");
}

TEST_F(OpenTest, MissingDocumentationFileDropsTheDictionary) {
  std::string main = build("main", customers("Customers"));
  std::string other = build("other", customers("Other"));
  ASSERT_EQ(open_dict_files(other.c_str(), true), 0);
  remove_file(main + "D4.btr");
  // Counted once the other dictionary is open. An equal count afterwards means that the files
  // opened for main before the failure were closed again.
  int before = open_descriptors();
  EXPECT_EQ(open_dict_files(main.c_str(), true), -1);
  EXPECT_EQ(iserrno, 2);
  EXPECT_EQ(dict_count(), 1);
  EXPECT_EQ(open_descriptors(), before);
  // Unlike a missing fields file, this neither ends the program nor shows a message, though
  // dict_quiet is not set.
  EXPECT_TRUE(services.screen.calls.empty());
  DictRec o(dk_object);
  o.set_text("obj_name", "CUSTOMER");
  EXPECT_EQ(get_dict_object(-1, o.data(), 1), 0);
  EXPECT_EQ(o.text("obj_doc"), "Other");
}

TEST_F(OpenTest, FailingUserDictionaryStopsTheSearch) {
  std::string user = build("user", customers("User"));
  std::string dist = build("dist", customers("Dist"));
  std::string main = build("main", customers("Main"));
  // A user dictionary that is set but fails is not skipped: the search gives up and leaves none
  // open, though the other two are intact.
  remove_file(user + "D4.btr");
  setenv("KORUSRDICT", user.c_str(), 1);
  setenv("KORDISTDICT", dist.c_str(), 1);
  setenv("KORDICT", main.c_str(), 1);
  EXPECT_EQ(open_dictionary(nullptr, true), -1);
  EXPECT_EQ(dict_count(), 0);
  unsetenv("KORUSRDICT");
  EXPECT_EQ(open_dictionary(nullptr, true), 0);
  EXPECT_EQ(dict_count(), 2);
  EXPECT_EQ(std::string(dict_path(0)), dist);
}

TEST_F(OpenTest, OverlongPathIsRefusedBeforeAnyOpen) {
  std::string name = dir.path + "/";
  // Pads the name to exactly 260 characters, whatever the length of the temporary directory's
  // path.
  name += std::string(260 - name.size(), 'p');
  ASSERT_EQ(name.size(), 260u);
  dict_quiet = true;
  EXPECT_EQ(open_dict_files(name.c_str(), true), -1);
  // The path does not exist either, so this error rather than 2 shows that the length is checked
  // first.
  EXPECT_EQ(iserrno, st_name_too_long);
  EXPECT_EQ(dict_count(), 0);
  EXPECT_EXIT(in_child([&] { open_dict_files(name.c_str(), true); }),
              testing::ExitedWithCode(255), "Can't open/access dictionary '" + name + "' error 114");
}

TEST_F(OpenTest, MaskOfTheDocumentationFileOpensOnlyIt) {
  std::string main = build("main", customers("Customers"));
  // The default selection is left out on purpose, so even the objects file stays closed and the
  // get of CUSTOMER at the end fails.
  dict_mask = dict_sel_documentation;
  ASSERT_EQ(open_dictionary(main.c_str(), true), 0);
  for (int k = 0; k < dict_kinds; k++)
    EXPECT_EQ(dict_handle(0, dict_kind(k)) >= 0, k == dk_documentation) << dict_info(dict_kind(k)).suffix;
  DictRec d(dk_documentation);
  d.set_num("doc_type", 2);
  d.set_num("doc_id", 10);
  d.set_num("doc_line_no", 1);
  EXPECT_EQ(get_dict_documentation(-1, d.data(), 1), 0);
  EXPECT_EQ(d.text("doc_line"), "The customer's number.");
  DictRec o(dk_object);
  EXPECT_EQ(get_dict_object(-1, o.data(), 1), -1);
}

}  // namespace
}  // namespace dict_test
