// The access routines on dictionaries written by the builder: reads by
// key on each index, starts and scans that stay in one dictionary, and
// the changes the program register and program objects allow.
#include "tests/runtime/data/dictionary/dict_fixture.h"

namespace dict_test {
namespace {

// Appended to the customers() text, so CUSTOMER keeps id 1 and ORDERS takes 2. The numbers come
// back in the tests: SALES ORDENT uses ORDERS with 5, which is later read as prog_flags 5. Program
// ids 1 and 2 are taken here, so tests that insert programs use 3 and 9.
const char *const programs =
    "object ORDERS id 2 type I\n"
    "  record NAME\n"
    "  key unique NAME\n"
    "relation CUSTOMER ORDERS 1 M 1 2\n"
    "program SALES ORDENT id 1 uses CUSTOMER 3 ORDERS 5\n"
    "program SALES CUSLIST id 2 uses CUSTOMER 1\n";

class AccessTest : public DictionaryTest {
 protected:
  // Ors extra selection bits into the default mask before the open, since the mask decides which
  // files are opened. The assertion in here leaves only this helper, so the calling test still
  // runs on after a failed open.
  void open_main(uint32_t extra = 0) {
    main_ = build("main", customers("Customers") + programs);
    dict_mask = dict_sel_default | extra;
    ASSERT_EQ(open_dictionary(main_.c_str(), false), 0);
  }
  std::string main_;
};

// The names of the fields a scan of dictionary dict reads from here on.
std::vector<std::string> scan_fields(int dict, DictRec& f) {
  // Reads on from wherever the last get or start left the dictionary, so the record of a preceding
  // get is not in the list. The buffer f is overwritten by each read.
  std::vector<std::string> names;
  while (next_dict_field(dict, f.data()) >= 0) names.push_back(f.text("fld_name"));
  return names;
}

TEST_F(AccessTest, FieldsByNameAndById) {
  open_main();
  DictRec f(dk_field);
  f.set_text("fld_name", "BAL");
  ASSERT_EQ(get_dict_field(0, f.data(), 1), 0);
  // "BAL Z s7.2 id 12 occurs 12" gives 7 + 2 = 9 zoned bytes for one occurrence. The size does not
  // include the 12 occurrences.
  EXPECT_EQ(f.num("fld_id"), 12u);
  EXPECT_EQ(f.num("fld_size"), 9u);
  EXPECT_EQ(f.num("fld_occurs"), 12u);
  EXPECT_EQ(f.num("fld_desc"), uint32_t(make_type_word(TW_ZONED, true, 7, 2)));
  EXPECT_EQ(f.text("fld_type"), "Z");

  // A get on a new index starts it first: the scan then follows that index
  // (fld_id descending) from the record read.
  f.clear();
  // Index 2 runs 12, 11, 10, so after NAME (11) only CUSNO (10) is left.
  f.set_num("fld_id", 11);
  ASSERT_EQ(get_dict_field(0, f.data(), 2), 0);
  EXPECT_EQ(f.text("fld_name"), "NAME");
  EXPECT_EQ(scan_fields(0, f), (std::vector<std::string>{"CUSNO"}));
  // Back on the names.
  f.clear();
  f.set_text("fld_name", "BAL");
  ASSERT_EQ(get_dict_field(0, f.data(), 1), 0);
  EXPECT_EQ(scan_fields(0, f), (std::vector<std::string>{"CUSNO", "NAME"}));
  // No key number: the index used last.
  f.clear();
  // The last get used index 1, so the name is looked up. Key number 0 keeps to that index for the
  // failing read as well.
  f.set_text("fld_name", "NAME");
  EXPECT_EQ(get_dict_field(0, f.data(), 0), 0);
  f.set_text("fld_name", "NOPE");
  EXPECT_EQ(get_dict_field(0, f.data(), 0), -1);
  EXPECT_EQ(iserrno, st_not_found);
}

TEST_F(AccessTest, RecordsAndKeysOfAnObject) {
  open_main();
  DictRec r(dk_record);
  r.set_num("obj_id", 1);
  EXPECT_EQ(start_dict_record(0, r.data(), 1), 0);
  std::vector<std::pair<uint32_t, uint32_t>> got;
  // The records of ORDERS (object 2) lie in the same file, so the scan must stop when obj_id
  // changes and not only at the end.
  while (next_dict_record(0, r.data()) >= 0 && r.num("obj_id") == 1)
    got.push_back({r.num("fld_id"), r.num("rec_offset")});
  // Offsets add up from the field sizes: CUSNO takes 4 bytes, so NAME starts at 4, and its 30
  // characters put BAL at 34.
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{10, 0}, {11, 4}, {12, 34}}));

  DictRec k(dk_key);
  k.set_num("obj_id", 1);
  // index_no is the number of the key within CUSTOMER, here "key dups NAME desc CUSNO". The 1
  // passed to the get is the index of the dictionary's own key file.
  k.set_num("index_no", 2);
  ASSERT_EQ(get_dict_key(-1, k.data(), 1), 0);
  EXPECT_EQ(k.num("key_flags"), 1u);
  EXPECT_EQ(k.num("num_fields"), 2u);
  EXPECT_EQ(k.num("k_fld_id", 0), 11u);
  EXPECT_EQ(k.num("k_fld_id", 1), 10u);
  EXPECT_EQ(k.text("k_desc_flag", 0), "Y");  // NAME desc
  EXPECT_EQ(k.text("k_desc_flag", 1), "N");
  // CUSTOMER has two keys, so a third is not found.
  k.set_num("index_no", 3);
  EXPECT_EQ(get_dict_key(-1, k.data(), 1), -1);
}

TEST_F(AccessTest, ScansStayInTheirDictionary) {
  std::string user = build("user", "field ONLY A 4 id 1\nobject U type T\n  record ONLY\n");
  open_main();
  // Opened second, so this dictionary is number 1 and main stays number 0.
  ASSERT_EQ(open_dict_files(user.c_str(), true), 0);
  DictRec f(dk_field);
  EXPECT_EQ(start_dict_field(0, f.data(), 1), 0);
  EXPECT_EQ(scan_fields(0, f), (std::vector<std::string>{"BAL", "CUSNO", "NAME"}));
  EXPECT_EQ(next_dict_field(0, f.data()), -1);
  // The current dictionary is the one used last.
  f.clear();
  // The answer of a start is the number of the dictionary, here 1. That dictionary becomes the
  // current one, which the scan with -1 then follows.
  EXPECT_EQ(start_dict_field(1, f.data(), 1), 1);
  EXPECT_EQ(scan_fields(-1, f), (std::vector<std::string>{"ONLY"}));

  // A start over every dictionary answers with the first that has a record
  // at or above the key.
  f.clear();
  // BAL, CUSNO and NAME all sort below "O", so dictionary 0 has nothing to offer and ONLY in
  // dictionary 1 answers.
  f.set_text("fld_name", "O");
  EXPECT_EQ(start_dict_field(-1, f.data(), 1), 1);
  f.set_text("fld_name", "ZZ");
  EXPECT_EQ(start_dict_field(-1, f.data(), 1), -1);
  // A search that fails everywhere leaves dictionary 0 current, not the last one tried.
  EXPECT_EQ(dict_current(), 0);
  // Out of range.
  EXPECT_EQ(next_dict_field(2, f.data()), -1);
}

TEST_F(AccessTest, NullBufferIsTheKindsOwn) {
  open_main();
  unsigned char *own = dict_static_buffer(dk_object);
  // With a null buffer the kind's static buffer holds both the key and the result. It is cleared
  // over the whole 144-byte record, so that the name at offset 0 is followed by zeros and nothing
  // of an earlier read.
  std::memset(own, 0, 144);
  std::memcpy(own, "CUSTOMER", 8);
  ASSERT_EQ(get_dict_object(-1, nullptr, 1), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(own) + 34), "Customers");
}

TEST_F(AccessTest, RelationsLiveInOneDictionary) {
  open_main(dict_sel_obj_rel);
  DictRec r(dk_obj_rel);
  r.set_num("obj_id", 1);
  // A marker value: the refusal of -1 must leave iserrno as it was, so a caller can't learn the
  // reason from it.
  iserrno = 4242;
  EXPECT_EQ(get_dict_obj_rel(-1, r.data(), 1), -1);
  EXPECT_EQ(iserrno, 4242);
  ASSERT_EQ(get_dict_obj_rel(0, r.data(), 2), 0);  // always index 1
  EXPECT_EQ(r.num("to_obj_id"), 2u);
  EXPECT_EQ(r.text("from_relation"), "1");
  EXPECT_EQ(r.text("to_relation"), "M");
  EXPECT_EQ(r.num("to_index_no"), 2u);

  DictRec n(dk_obj_rel);
  n.set_num("obj_id", 2);
  n.set_num("to_obj_id", 1);
  n.set_text("from_relation", "M");
  n.set_text("to_relation", "1");
  // An insert does not pick a dictionary by itself: -1 is refused and the same record goes in
  // under number 0.
  EXPECT_EQ(insert_dict_obj_rel(-1, n.data()), -1);
  EXPECT_EQ(insert_dict_obj_rel(0, n.data()), 0);
  DictRec got(dk_obj_rel);
  got.set_num("obj_id", 2);
  ASSERT_EQ(get_dict_obj_rel(0, got.data(), 1), 0);
  EXPECT_EQ(got.text("from_relation"), "M");
  // Not selected: never open.
  close_dictionaries();
  dict_mask = dict_sel_default;
  ASSERT_EQ(open_dictionary(main_.c_str(), false), 0);
  EXPECT_EQ(get_dict_obj_rel(0, got.data(), 1), -1);
  EXPECT_EQ(insert_dict_obj_rel(0, n.data()), -1);
}

TEST_F(AccessTest, ProgramRegisterRoundTrip) {
  open_main(dict_sel_prog_rel | dict_sel_prog_obj);
  DictRec p(dk_prog_rel);
  p.set_text("sys_name", "SALES");
  p.set_text("prog_name", "NEWPROG");
  p.set_num("prog_id", 3);
  // Inserting needs a dictionary number here too, while the delete further down accepts -1.
  EXPECT_EQ(insert_dict_prog_rel(-1, p.data()), -1);
  ASSERT_EQ(insert_dict_prog_rel(0, p.data()), 0);
  EXPECT_EQ(insert_dict_prog_rel(0, p.data()), -1);
  EXPECT_EQ(iserrno, st_duplicate);

  DictRec q(dk_prog_rel);
  // Index 2 finds the program by its id alone, and the read fills in the names. The update below
  // then starts from a complete record.
  q.set_num("prog_id", 3);
  ASSERT_EQ(get_dict_prog_rel(0, q.data(), 2), 0);
  EXPECT_EQ(q.text("prog_name"), "NEWPROG");
  EXPECT_EQ(q.text("sys_name"), "SALES");
  // The program name belongs to the key of index 1, so the update has to move the record there.
  // The lookup by the new name checks that.
  q.set_text("prog_name", "RENAMED");
  ASSERT_EQ(update_dict_prog_rel(0, q.data()), 0);
  DictRec by_name(dk_prog_rel);
  by_name.set_text("sys_name", "SALES");
  by_name.set_text("prog_name", "RENAMED");
  ASSERT_EQ(get_dict_prog_rel(0, by_name.data(), 1), 0);
  EXPECT_EQ(by_name.num("prog_id"), 3u);
  ASSERT_EQ(delete_dict_prog_rel(-1, by_name.data()), 0);  // the current dictionary
  EXPECT_EQ(get_dict_prog_rel(0, by_name.data(), 1), -1);

  // The register in id order.
  DictRec all(dk_prog_rel);
  ASSERT_EQ(start_dict_prog_rel(0, all.data(), 2), 0);
  std::vector<std::string> names;
  while (next_dict_prog_rel(0, all.data()) >= 0) names.push_back(all.text("prog_name"));
  // Index 1 would give CUSLIST before ORDENT, so this order shows that the ids are followed. It
  // also shows that program 3 is gone.
  EXPECT_EQ(names, (std::vector<std::string>{"ORDENT", "CUSLIST"}));
}

TEST_F(AccessTest, ReadOnlyDictionaryStillTakesTheProgramRegister) {
  // Built by hand because open_main() opens for writing, and this test needs the read-only flag.
  main_ = build("main", customers("Customers") + programs);
  dict_mask = dict_sel_default | dict_sel_prog_rel;
  ASSERT_EQ(open_dictionary(main_.c_str(), true), 0);
  DictRec p(dk_prog_rel);
  p.set_text("sys_name", "SALES");
  p.set_text("prog_name", "LATE");
  p.set_num("prog_id", 9);
  EXPECT_EQ(insert_dict_prog_rel(0, p.data()), 0) << io_error_text(-1);
  // Closing and opening again makes the read below come from the file, which proves that the
  // insert was stored.
  close_dictionaries();
  dict_mask = dict_sel_default | dict_sel_prog_rel;
  ASSERT_EQ(open_dictionary(main_.c_str(), true), 0);
  DictRec q(dk_prog_rel);
  q.set_num("prog_id", 9);
  ASSERT_EQ(get_dict_prog_rel(0, q.data(), 2), 0);
  EXPECT_EQ(q.text("prog_name"), "LATE");
}

TEST_F(AccessTest, ProgramObjectsRoundTrip) {
  open_main(dict_sel_prog_rel | dict_sel_prog_obj);
  DictRec u(dk_prog_obj);
  u.set_num("prog_id", 1);
  u.set_num("obj_id", 2);
  ASSERT_EQ(get_dict_prog_obj(0, u.data(), 1), 0);
  EXPECT_EQ(u.num("prog_flags"), 5u);
  u.set_num("prog_flags", 0x10);
  ASSERT_EQ(update_dict_prog_obj(0, u.data()), 0);

  DictRec n(dk_prog_obj);
  n.set_num("prog_id", 2);
  n.set_num("obj_id", 2);
  n.set_num("prog_flags", 8);
  ASSERT_EQ(insert_dict_prog_obj(0, n.data()), 0);

  // The users of object 2, by index 2.
  DictRec s(dk_prog_obj);
  // prog_id stays zero, so the start lands before the first user of object 2. The loop ends when
  // another object's records begin.
  s.set_num("obj_id", 2);
  ASSERT_EQ(start_dict_prog_obj(0, s.data(), 2), 0);
  std::vector<std::pair<uint32_t, uint32_t>> users;
  while (next_dict_prog_obj(0, s.data()) >= 0 && s.num("obj_id") == 2)
    users.push_back({s.num("prog_id"), s.num("prog_flags")});
  // Program 1 shows the 0x10 of the update in place of its 5, and program 2 the record just
  // inserted.
  EXPECT_EQ(users, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0x10}, {2, 8}}));

  DictRec d(dk_prog_obj);
  d.set_num("prog_id", 2);
  d.set_num("obj_id", 2);
  ASSERT_EQ(get_dict_prog_obj(0, d.data(), 1), 0);
  ASSERT_EQ(delete_dict_prog_obj(0, d.data()), 0);
  EXPECT_EQ(get_dict_prog_obj(0, d.data(), 1), -1);
  EXPECT_EQ(update_dict_prog_obj(-1, d.data()), -1);
}

}  // namespace
}  // namespace dict_test
