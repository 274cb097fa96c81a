// Object descriptors from the dictionary (load_object_def): the demo's
// objects as korcmp writes them into a program's operations table,
// compared field by field; the layout of the records; and every
// dictionary fault answered with -1 and the segment as it was.
#include <gtest/gtest.h>

#include <map>

#include "runtime/data/table_base.h"
#include "runtime/optab/layout.h"
#include "tests/sql/runner/query_fixture.h"

namespace sql_test {
namespace {

namespace L = kor::optab;
using kor::descriptor_segment;

// What a reader sees of an object through the table layout.
struct SeenField {
  std::string name;
  // The order matters, as read_object and the expected values fill the members by position. The
  // offset belongs to the record entry; the others come from the field it points to, and size is
  // that of one occurrence.
  uint32_t offset, type, occurs, size, letter, dict_id;
  bool operator==(const SeenField&) const = default;
};
struct SeenKey {
  uint32_t index, flags;
  std::vector<std::pair<std::string, uint32_t>> fields;  // name, descending
  bool operator==(const SeenKey&) const = default;
};
struct SeenObject {
  std::string name, file;
  uint32_t size = 0, type = 0, dict_id = 0;
  std::vector<SeenField> record;
  std::vector<SeenKey> keys;
};

// Reads an object through the layout from an area whose records are
// `size` bytes from `base`.
SeenObject read_object(const unsigned char *base, size_t length, uint32_t o) {
  // Checks that a record lies inside the area. EXPECT_LE records a failure without stopping, so it
  // is reported at the access that broke the bound.
  auto rec = [&](uint32_t off, size_t n) {
    EXPECT_LE(off + n, length) << "record outside the area";
    return L::Rec(base + off, off, uint32_t(n));
  };
  auto text = [&](uint32_t off) { return std::string(reinterpret_cast<const char *>(base + off)); };
  SeenObject s;
  L::Rec obj = rec(o, L::object::size);
  s.name = text(obj.get(L::object::name));
  s.file = text(obj.get(L::object::file_name));
  s.size = obj.get(L::object::record_size);
  s.type = obj.get(L::object::file_type);
  s.dict_id = obj.get(L::object::dict_id);
  // Links are offsets from base and 0 ends a chain. That works even in a segment whose object sits
  // at 0, because the entries come after the object they belong to.
  for (uint32_t e = obj.get(L::object::record); e; e = rec(e, L::record_field::size).get(L::record_field::next_field)) {
    L::Rec rf = rec(e, L::record_field::size);
    L::Rec f = rec(rf.get(L::record_field::field), L::field::size);
    s.record.push_back({text(f.get(L::field::name)), rf.get(L::record_field::offset), f.get(L::field::type),
                        f.get(L::field::occurs), f.get(L::field::elem_size), f.get(L::field::letter),
                        f.get(L::field::dict_id)});
  }
  for (uint32_t k = obj.get(L::object::keys); k; k = rec(k, L::key::size).get(L::key::next)) {
    L::Rec key = rec(k, L::key::size);
    SeenKey sk{key.get(L::key::index), key.get(L::key::flags), {}};
    for (uint32_t e = key.get(L::key::fields); e; e = rec(e, L::key_field::size).get(L::key_field::next)) {
      L::Rec kf = rec(e, L::key_field::size);
      L::Rec f = rec(kf.get(L::key_field::field), L::field::size);
      sk.fields.emplace_back(text(f.get(L::field::name)), kf.get(L::key_field::descending));
    }
    s.keys.push_back(sk);
  }
  return s;
}

// The objects of a compiled program, by name.
std::map<std::string, SeenObject> program_objects(const std::string& op6) {
  std::string bytes = kor_test::read_file(op6);
  auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  EXPECT_GE(bytes.size(), L::header::size);
  // The header's ops_length, not the file size, bounds the records, so an offset beyond the
  // operations table fails the check in read_object.
  uint32_t ops = L::get_raw(p, L::header::ops_length);
  std::map<std::string, SeenObject> out;
  for (uint32_t o = L::get_raw(p, L::header::first_object); o;
       o = L::get_raw(p + o, L::object::next)) {
    SeenObject s = read_object(p, ops, o);
    out[s.name] = s;
  }
  return out;
}

// The helpers take a segment and an offset and fetch the bytes at each call, so an offset stays
// usable after a later load has made the segment grow.
class ObjectDef : public QueryTest {
 protected:
  SeenObject seen(descriptor_segment& seg, int32_t o) {
    return read_object(seg.bytes.data(), seg.used, uint32_t(o));
  }
  uint32_t get(descriptor_segment& seg, uint32_t rec, L::Field f) {
    return L::get_raw(seg.bytes.data() + rec, f);
  }
  std::string text(descriptor_segment& seg, uint32_t off) {
    return reinterpret_cast<const char *>(seg.bytes.data() + off);
  }
};

// Compiles a program that inserts the five objects, then loads the same objects from the same
// dictionary. Both sides are read into SeenObject, which holds contents and not link offsets, so
// the two tables may place their records differently.
TEST_F(ObjectDef, TheDemoObjectsAreWhatKorcmpWrites) {
  kor_test::TestInstall inst;
  kor_test::TempDir app;
  std::string dict = app.file("orders");
  kor_test::RunResult b = kor_test::run(
      {"kordict-standin", "build", kor_test::source_dir() + "/tools/demo/orders.dict", dict});
  ASSERT_EQ(b.exit_code, 0) << b.err;
  const char *names[] = {"customers", "cities", "products", "orders", "order-lines"};
  std::string spl = "PROCEDURE main\n";
  for (const char *n : names) spl += std::string("INSERT ") + n + "\n";
  app.write("all.spl", spl);
  kor_test::RunOptions o;
  o.cwd = app.path();
  o.env = {{"KORVEL", inst.root()}, {"KORDICT", dict}, {"KORPATH", app.path()},
           {"KORUSRDICT", ""},      {"KORDISTDICT", ""}, {"KORSERVER", ""}};
  kor_test::RunResult c = kor_test::run({inst.path("bin/korcmp"), "all.spl"}, o);
  ASSERT_EQ(c.exit_code, 0) << c.out << c.err;
  std::map<std::string, SeenObject> compiled = program_objects(app.file("all.op6"));

  open({dict});
  // One segment takes the descriptors one after another. The first may lie at 0, so 0 is a success
  // and only a negative answer is a failure.
  descriptor_segment seg;
  for (const char *n : names) {
    int32_t at = load_object_def(seg, n);
    ASSERT_GE(at, 0) << n;
    SeenObject mine = seen(seg, at);
    const SeenObject& theirs = compiled.at(n);
    EXPECT_EQ(mine.name, n);
    EXPECT_EQ(mine.size, theirs.size) << n;
    EXPECT_EQ(mine.type, theirs.type) << n;
    EXPECT_EQ(mine.file, theirs.file) << n;
    EXPECT_EQ(mine.dict_id, theirs.dict_id) << n;
    EXPECT_EQ(mine.record, theirs.record) << n;
    EXPECT_EQ(mine.keys, theirs.keys) << n;
    // Two empty lists would compare equal, so the lists must also hold something.
    EXPECT_FALSE(mine.record.empty());
    EXPECT_FALSE(mine.keys.empty());
  }
}

TEST_F(ObjectDef, TheRecordsOfOneObject) {
  open({build("shop", kShopDictionary)});
  descriptor_segment& seg = query_descriptors();
  // This segment already has room for a table header and the object lands behind it; in a new
  // descriptor_segment the first object lands at 0.
  uint32_t before = seg.used;
  EXPECT_GE(before, L::header::size) << "room for a table header";
  kor::TableBase base_before = kor::table_base();
  int32_t items = load_object_def(seg, "items");
  ASSERT_GE(uint32_t(items), before);
  EXPECT_EQ(kor::table_base().ops, base_before.ops);
  EXPECT_EQ(text(seg, get(seg, items, L::object::name)), "items");
  EXPECT_EQ(text(seg, get(seg, items, L::object::file_name)), "items");
  EXPECT_EQ(get(seg, items, L::object::flags), 0x0010u);
  // The terms are code, name, price, tags and note in record order; tags counts 8 as two
  // occurrences of 4, and the sum is 46.
  EXPECT_EQ(get(seg, items, L::object::record_size), 4u + 20 + 4 + 8 + 10);
  EXPECT_EQ(get(seg, items, L::object::dictionary), 0u);
  EXPECT_EQ(get(seg, items, L::object::file_type), uint32_t('I'));
  SeenObject s = seen(seg, items);
  ASSERT_EQ(s.record.size(), 5u);
  // Offset 28 is 4 + 20 + 4, the sizes of the fields before tags.
  EXPECT_EQ(s.record[3], (SeenField{"tags", 28, 4, 2, 4, 'A', 4}));
  ASSERT_EQ(s.keys.size(), 2u) << "the database-only index ends the list";
  EXPECT_EQ(s.keys[0], (SeenKey{1, 0x0001, {{"code", 0}}}));
  // The flags word is 1 for the unique key and 0 for this one, which allows duplicates; in the
  // pairs, 1 marks a descending part.
  EXPECT_EQ(s.keys[1], (SeenKey{2, 0x0000, {{"name", 1}, {"code", 0}}}));

  uint32_t first = get(seg, items, L::object::record);
  uint32_t field = get(seg, first, L::record_field::field);
  EXPECT_EQ(get(seg, first, L::record_field::object), uint32_t(items));
  EXPECT_EQ(get(seg, field, L::field::objects), first);
  // Without a column name of its own a field points to its name text, so the offsets themselves
  // are equal and not just the texts.
  EXPECT_EQ(get(seg, field, L::field::column), get(seg, field, L::field::name));
  EXPECT_EQ(get(seg, field, L::field::origin), 0u);
  EXPECT_EQ(get(seg, field, L::field::def_dict), 0u);

  int32_t lines = load_object_def(seg, "lines");
  ASSERT_GT(lines, items);
  EXPECT_EQ(get(seg, lines, L::object::separator), uint32_t('|'));
  EXPECT_EQ(get(seg, lines, L::object::keys), 0u);
  EXPECT_EQ(seen(seg, items).record, s.record) << "the first object is untouched";

  // The key list for the file layer is derived from the descriptor: the second key becomes name at
  // offset 4, 20 bytes, descending, then code at 0.
  std::vector<kor::key_desc> keys = kor::make_key_desc(seg, uint32_t(items));
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].n_segments, 2);
  EXPECT_EQ(keys[1].seg[0].offset, 4);
  EXPECT_EQ(keys[1].seg[0].length, 20);
  EXPECT_EQ(keys[1].seg[0].seg_type & kor::seg_descending, kor::seg_descending);
  EXPECT_EQ(keys[1].seg[1].offset, 0);
}

TEST_F(ObjectDef, ADictionaryColumnNameOfItsOwn) {
  open({demo_dictionary()});
  descriptor_segment seg;
  int32_t c = load_object_def(seg, "customers");
  ASSERT_GE(c, 0);
  uint32_t first = get(seg, c, L::object::record);
  uint32_t field = get(seg, first, L::record_field::field);
  EXPECT_EQ(text(seg, get(seg, field, L::field::name)), "cust-no");
  EXPECT_EQ(text(seg, get(seg, field, L::field::column)), "Cust");
}

// Both depot and code carry id 1, but from different dictionaries, so an id means something only
// together with the dictionary that defined the field. The object's dictionary number counts from
// 0 in opening order, which gives depots 1.
TEST_F(ObjectDef, AFieldAnEarlierDictionaryDefinesTakesItsDefinition) {
  open({build("shop", kShopDictionary), build("depot", kDepotDictionary)});
  descriptor_segment seg;
  int32_t d = load_object_def(seg, "depots");
  ASSERT_GE(d, 0);
  SeenObject s = seen(seg, d);
  ASSERT_EQ(s.record.size(), 4u);
  EXPECT_EQ(s.record[1].name, "code");
  EXPECT_EQ(s.record[1].dict_id, 1u) << "the shop's id";
  EXPECT_EQ(s.record[0].dict_id, 1u) << "depot: the depot dictionary's own";
  EXPECT_EQ(get(seg, d, L::object::dictionary), 1u);
  EXPECT_EQ(s.keys, (std::vector<SeenKey>{{1, 1, {{"depot", 0}}}}));
}

// A segment of its own, as the table create and delete utility keeps:
// the object at offset 0, and the file layer creates, fills and reads
// the object's file through it.
TEST_F(ObjectDef, ASegmentOfItsOwnServesTheFileLayer) {
  open({build("shop", kShopDictionary)});
  descriptor_segment seg;
  ASSERT_EQ(load_object_def(seg, "stock"), 0);
  std::vector<kor::key_desc> keys = kor::make_key_desc(seg);
  ASSERT_EQ(keys.size(), 1u);
  std::string path = dir.file("stock");
  int h = kor::file_call(kor::op_open, kor::open_create, 0, path.data(), 0, keys.data(),
                         int(keys.size()), seg);
  ASSERT_GE(h, 0) << kor::io_error_text(-1);
  // The explicit length 4 keeps the zero bytes, at which a plain C string would end. The record is
  // 4 + 10 + 8 = 22 bytes, the length that the stat call must report.
  std::string rec = std::string("\0\0\0\x07", 4) + "a note    " + "secret  ";
  ASSERT_EQ(kor::file_call(kor::op_insert, 0, h, rec.data(), 0, keys.data(), 1, seg), 0)
      << kor::io_error_text(-1);
  kor::stat_record st{};
  ASSERT_EQ(kor::file_call(kor::op_stat, 0, h, &st, 0, keys.data(), 0, seg), 0);
  EXPECT_EQ(st.record_length, 22);
  EXPECT_EQ(st.n_indexes, 1);
  std::string back(rec.size(), '\0');
  // Only the key is set, with 7 in its last byte as in the record written; the read must find the
  // record by it and fill in the rest.
  back[3] = 7;
  ASSERT_EQ(kor::file_call(kor::op_read, 0, h, back.data(), 0, keys.data(), 1, seg), 0)
      << kor::io_error_text(-1);
  EXPECT_EQ(back, rec);
  kor::file_call(kor::op_close, 0, h, nullptr, 0, keys.data(), 0, seg);
}

struct Fault {
  const char *what;
  const char *object;
  // Runs after the dictionary is opened and before the load; null leaves the dictionary as built.
  std::function<void(QueryTest&)> change;
};

TEST_F(ObjectDef, EveryFaultAnswersMinusOneAndLeavesTheSegment) {
  using R = kor::DictRec;
  const std::vector<Fault> faults = {
      {"no such object", "nothing", nullptr},
      {"a record entry's field is missing", "stock",
       [](QueryTest& t) { t.alter_field("note", nullptr); }},
      {"a field's size is not its type's", "items",
       [](QueryTest& t) { t.alter_field("price", [](R& r) { r.set_num("fld_size", 9); }); }},
      {"a field without occurrences", "items",
       [](QueryTest& t) { t.alter_field("tags", [](R& r) { r.set_num("fld_occurs", 0); }); }},
      {"no index 1", "stock",
       [](QueryTest& t) {
         // The first function fills the key that finds the record, here object 2 and index 1;
         // nullptr in place of a change removes that record.
         t.alter(kor::dk_key, [](R& r) { r.set_num("obj_id", 2); r.set_num("index_no", 1); }, nullptr);
       }},
      {"a key field outside the record", "items",
       [](QueryTest& t) {
         // Offset 4 is name, which the second key of items uses, so the key now refers to a field
         // that the record lacks.
         t.alter(kor::dk_record, [](R& r) { r.set_num("obj_id", 1); r.set_num("rec_offset", 4); }, nullptr);
       }},
  };
  for (const Fault& f : faults) {
    // Each case starts from a newly built dictionary, so an alteration made for one fault cannot
    // cause the result of the next.
    kor::close_dictionaries();
    open({build("shop", kShopDictionary)}, false);
    if (f.change) f.change(*this);
    descriptor_segment& seg = query_descriptors();
    uint32_t used = seg.used;
    // The copy covers the used bytes only. A failed load must put used back and leave these bytes
    // alone; whatever it wrote beyond them is not compared.
    std::vector<unsigned char> bytes(seg.bytes.begin(), seg.bytes.begin() + used);
    EXPECT_EQ(load_object_def(seg, f.object), -1) << f.what;
    EXPECT_EQ(seg.used, used) << f.what;
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), seg.bytes.begin())) << f.what;
  }
}

TEST_F(ObjectDef, AnEarlierDictionaryThatDisagreesFailsTheBuild) {
  std::string depot = kDepotDictionary;
  // 16 is the length of the text replaced. Region becomes numeric and so conflicts with the shop's
  // definition. If the dictionary text no longer held this line, find would give npos and replace
  // would throw.
  depot.replace(depot.find("field region A 4"), 16, "field region N 4");
  open({build("shop", kShopDictionary), build("depot", depot)});
  descriptor_segment seg;
  EXPECT_EQ(load_object_def(seg, "depots"), -1);
  EXPECT_EQ(seg.used, 0u);
}

}  // namespace
}  // namespace sql_test
