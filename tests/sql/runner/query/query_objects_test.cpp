// Objects and fields of an enquiry from the dictionary, in-process:
// FROM entries and aliases, the auto join, prefixes, security levels, the
// permission table, record fields, indexes, correlated objects, and the
// dictionary faults that end the run.
#include <gtest/gtest.h>

#include "runtime/base/install/user.h"
#include "sql/runner/run/bss.h"
#include "tests/servers/odbc/dbperm_table.h"
#include "tests/sql/runner/query_fixture.h"

namespace sql_test {
namespace {

class QueryObjects : public QueryTest {
 protected:
  void open_shop() { open({build("shop", kShopDictionary)}); }
};

using QueryObjectsDeath = QueryObjects;

TEST_F(QueryObjects, TwoAliasesOfOneObjectAreJoinedOnAnUnprefixedField) {
  open({demo_dictionary()});
  query_object *x = from("x", "orders");
  query_object *y = from("y", "orders");
  ASSERT_TRUE(x && y) << messages;
  EXPECT_NE(x, y);
  EXPECT_STREQ(x->o_objname, "orders");
  EXPECT_STREQ(y->o_objname, "orders");
  EXPECT_EQ(x->o_dictid, y->o_dictid);
  // Each alias needs a descriptor and a record buffer of its own, as the two can stand on
  // different rows of the same file.
  EXPECT_NE(x->o_desc, y->o_desc);
  EXPECT_NE(x->o_record, y->o_record);
  EXPECT_EQ(x->o_recsize, 4 + 4 + 2 + 1);  // N 6, N 6, D, A 1
  EXPECT_EQ(x->o_type, 'I');
  EXPECT_STREQ(x->o_file, "orders");
  EXPECT_EQ(x->o_nkeys, 2);
  EXPECT_EQ(current_header->h_objects, y);
  EXPECT_EQ(y->o_next, x);

  // The unprefixed name gives one field with no object chosen yet; resolve_fields ties it to the
  // objects that contain it and adds a copy for the second.
  query_field *f = find_query_field(nullptr, "ord-date", false);
  EXPECT_EQ(f->f_occurs, 1);
  resolve_fields();
  EXPECT_EQ(messages, "");
  std::vector<const query_field *> joined = ring(f);
  ASSERT_EQ(joined.size(), 2u);
  EXPECT_EQ(joined[0]->f_object, y);  // h_objects order: y came last
  EXPECT_EQ(joined[1]->f_object, x);
  for (const query_field *j : joined) {
    // 8 is the size of the two N 6 fields in front of it.
    EXPECT_EQ(j->f_offset, 8);
    EXPECT_NE(j->f_flags & F_AUTO_JOINED, 0);
  }
  EXPECT_EQ(chain(x), std::vector<std::string>{"ord-date"});
  EXPECT_EQ(chain(y), std::vector<std::string>{"ord-date"});
  EXPECT_EQ(current_header->h_fields, joined[1]);  // the copy at the head
}

TEST_F(QueryObjects, AFieldInTwoObjectsIsAutoJoinedAndVerboseSaysSo) {
  open_shop();
  from("items", "items");
  from("stock", "stock");
  sql_run().options.verbose = true;
  find_query_field(nullptr, "code", false);
  find_query_field(nullptr, "price", false);
  testing::internal::CaptureStderr();
  resolve_fields();
  std::string err = testing::internal::GetCapturedStderr();
  // stock is named first because it was declared last and so heads h_objects. price is in items
  // alone and adds no message.
  EXPECT_EQ(err, "\nAuto join of 'code' in 'stock' and 'items'");
  EXPECT_EQ(messages, "");
}

TEST_F(QueryObjects, WithoutVerboseTheJoinIsSilent) {
  open_shop();
  from("items", "items");
  from("stock", "stock");
  query_field *code = find_query_field(nullptr, "code", false);
  testing::internal::CaptureStderr();
  resolve_fields();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Only the message depends on verbose; the join is made either way.
  EXPECT_EQ(ring(code).size(), 2u);
}

TEST_F(QueryObjects, ASecondFromEntryWithAnExistingAlias) {
  open({demo_dictionary()});
  query_object *x = from("x", "orders");
  // The existing object comes back unchanged, still orders, so the caller can't tell the clash
  // from the result and it shows only as a diagnostic.
  query_object *again = get_query_object("x", "customers", false);
  EXPECT_EQ(again, x);
  EXPECT_STREQ(again->o_objname, "orders");
  EXPECT_TRUE(has("ERROR  Object multiply defined - 'x'")) << messages;
  EXPECT_EQ(kor::diag.error_count, 1);
}

TEST_F(QueryObjects, APrefixBeforeTheFromEntryIsDeclaredByIt) {
  open({demo_dictionary()});
  // A prefix can be met before its FROM entry. It makes a placeholder with -1 for what is not yet
  // known, and the FROM entry later fills in the same object, so pointers taken earlier stay good.
  query_object *c = get_query_object("c", nullptr, false);
  EXPECT_EQ(c->o_flags & O_UNDECLARED, O_UNDECLARED);
  EXPECT_EQ(c->o_dict, -1);
  EXPECT_EQ(c->o_keylen, -1);
  EXPECT_EQ(get_query_object("c", nullptr, false), c);
  EXPECT_EQ(from("c", "customers"), c);
  EXPECT_EQ(c->o_flags & O_UNDECLARED, 0);
  EXPECT_EQ(c->o_dict, 0);
  EXPECT_EQ(messages, "");
}

TEST_F(QueryObjects, AnObjectNoDictionaryHas) {
  open({demo_dictionary()});
  // Unlike a repeated alias, an unknown object gives null.
  EXPECT_EQ(from("nothing", "nothing"), nullptr);
  EXPECT_TRUE(has("ERROR  Object not defined in dictionary - 'nothing'")) << messages;
}

TEST_F(QueryObjects, APermissionTableRefusesTheObjectWhateverItsAlias) {
  open_shop();
  // The D row names stock as the dictionary does, so the alias s makes no difference, while the G
  // row with its wildcard lets items through. The table has to be in place before the first
  // lookup.
  dbperm_test::write_dbperm(dir.path() + "/korvel/sysinfo/DBPERM0",
                            {{kor::login_name(), "*", 'D', "stock"}, {kor::login_name(), "*", 'G', "*"}});
  EXPECT_EQ(from("s", "stock"), nullptr);
  EXPECT_TRUE(has("ERROR  You are not permitted access to this object - 'stock'")) << messages;
  EXPECT_NE(from("items", "items"), nullptr);
  EXPECT_EQ(kor::diag.error_count, 1);
}

TEST_F(QueryObjects, SecurityLevelsOfObjectsAndFields) {
  open_shop();
  kor::user_profile().security_level = 5;
  // Too low a level is reported but the object is still returned, whereas a refusal by the
  // permission table gives null.
  EXPECT_NE(from("vault", "vault"), nullptr);
  EXPECT_TRUE(has("ERROR  You have insufficient security to access object - 'vault'")) << messages;
  messages.clear();
  kor::user_profile().security_level = 4;
  // secret needs level 5: 4 is refused here and 5 passes below.
  query_field *s = find_query_field(nullptr, "secret", false);
  EXPECT_TRUE(has("ERROR  You have insufficient security to access field - 'secret'")) << messages;
  EXPECT_EQ(s->f_dictrec, 0);
  messages.clear();
  // The old header already holds secret and would hand the same field back on a second lookup; a
  // new header makes the lookup start afresh.
  current_header = new_query_header(nullptr);
  kor::user_profile().security_level = 5;
  find_query_field(nullptr, "secret", false);
  EXPECT_EQ(messages, "");
}

TEST_F(QueryObjects, FieldsFromTheDictionaryAndCalculatedColumns) {
  open_shop();
  query_object *items = from("items", "items");
  query_field *tags = find_query_field(items, "tags", false);
  EXPECT_EQ(tags->f_object, items);
  EXPECT_EQ(tags->f_occurs, 2);
  // The size is that of one element, so tags takes 2 * 4 = 8 bytes of the record.
  EXPECT_EQ(tags->f_size, 4);
  EXPECT_EQ(tags->f_letter, 'A');
  EXPECT_EQ(tags->f_letter2, 'A');
  EXPECT_EQ(tags->f_dictid, 4);
  // Before it is resolved a field is a ring of itself alone. f_fldobj holds the marker and not
  // null, which tells it from the last field of an object's chain.
  EXPECT_EQ(tags->f_join, tags);
  EXPECT_EQ(tags->f_fldobj, not_in_object());
  EXPECT_EQ(find_query_field(items, "tags", false), tags);

  // true declares a calculated column; the -1 in f_dictrec says that no dictionary defines it.
  query_field *total = find_query_field(nullptr, "total", true);
  EXPECT_EQ(total->f_flags & F_CALCULATED, F_CALCULATED);
  EXPECT_EQ(total->f_dictrec, -1);
  EXPECT_EQ(messages, "");
  EXPECT_EQ(find_query_field(nullptr, "total", false), total);

  // An unknown name is reported and then kept as a calculated field, so the caller still gets a
  // field to work with.
  query_field *zzz = find_query_field(nullptr, "zzz", false);
  EXPECT_EQ(zzz->f_flags & F_CALCULATED, F_CALCULATED);
  EXPECT_TRUE(has("ERROR  Field not defined - 'zzz'")) << messages;
}

TEST_F(QueryObjects, PrefixesAreUsedAlwaysOrNever) {
  open_shop();
  query_object *items = from("items", "items");
  find_query_field(items, "price", false);
  // The first use fixes the style: after items.price, a bare price is an error.
  find_query_field(nullptr, "price", false);
  EXPECT_TRUE(has("ERROR  All references must have all or no object prefixes - 'price'")) << messages;
  messages.clear();
  find_query_field(nullptr, "total", true);
  // total is already a calculated column, so putting an object in front of it is an error, and so
  // is declaring it a second time.
  find_query_field(items, "total", false);
  EXPECT_TRUE(has("ERROR  Calc. field contained in objects - 'total'")) << messages;
  messages.clear();
  find_query_field(nullptr, "total", true);
  EXPECT_TRUE(has("ERROR  Field name already exists or defined")) << messages;
}

TEST_F(QueryObjects, AFieldOfNoOccurrencesIsHeldWithOne) {
  std::string shop = build("shop", kShopDictionary);
  open({shop}, false);
  // A field lookup turns zero occurrences into 1, although load_object_def refuses an object with
  // such a field. There is no FROM entry here, so the object's descriptor does not come into it.
  alter_field("tags", [](kor::DictRec& r) { r.set_num("fld_occurs", 0); });
  query_field *tags = find_query_field(nullptr, "tags", false);
  EXPECT_EQ(tags->f_occurs, 1);
  EXPECT_EQ(messages, "");
}

TEST_F(QueryObjects, AFieldInNoObjectOfTheQuery) {
  open_shop();
  from("items", "items");
  from("stock", "stock");
  // The dictionary defines region, so the lookup itself finds it; it takes resolve_fields to see
  // that neither items nor stock contains it.
  find_query_field(nullptr, "region", false);
  resolve_fields();
  EXPECT_TRUE(has("ERROR  Field not contained in any objects referenced - 'region'")) << messages;
}

TEST_F(QueryObjects, APrefixedFieldTheObjectLacks) {
  open_shop();
  query_object *stock = from("stock", "stock");
  // The prefix alone decides f_object, even though the stock record has no price. After resolving,
  // the field keeps its object but is not in the object's chain.
  query_field *price = find_query_field(stock, "price", false);
  resolve_fields();
  EXPECT_TRUE(has("ERROR  Field not defined - 'stock.price'")) << messages;
  EXPECT_EQ(chain(stock), std::vector<std::string>{});
  EXPECT_EQ(price->f_object, stock);
}

TEST_F(QueryObjects, FieldsAcrossTwoDictionaries) {
  open({build("shop", kShopDictionary), build("depot", kDepotDictionary)});
  query_object *items = from("items", "items");
  query_object *depots = from("depots", "depots");
  EXPECT_EQ(depots->o_dict, 1);
  query_field *code = find_query_field(nullptr, "code", false);
  query_field *depot = find_query_field(nullptr, "depot", false);
  // f_dictrec is the number of the defining dictionary in opening order, counted from 0.
  EXPECT_EQ(depot->f_dictrec, 1);
  resolve_fields();
  EXPECT_EQ(messages, "");
  std::vector<const query_field *> joined = ring(code);
  ASSERT_EQ(joined.size(), 2u);
  // depots is the later entry and so comes first. Its code lies at 6, behind depot, while items
  // begins with code.
  EXPECT_EQ(joined[0]->f_object, depots);
  EXPECT_EQ(joined[0]->f_offset, 6);
  EXPECT_EQ(joined[1]->f_object, items);
  EXPECT_EQ(joined[1]->f_offset, 0);
  EXPECT_EQ(depot->f_object, depots);
}

TEST_F(QueryObjects, SelectStarLoadsTheRecordInOrderWithTitles) {
  open_shop();
  current_header->h_flags |= H_SELECT_ALL;
  query_object *items = from("items", "items");
  // price is in the chain before the record is loaded; it must end up third, at its place in the
  // record, and not appear twice.
  find_query_field(items, "price", false);
  resolve_fields();
  load_record_fields(items);
  EXPECT_EQ(messages, "");
  EXPECT_EQ(chain(items), (std::vector<std::string>{"code", "name", "price", "tags", "note"}));
  EXPECT_EQ(selected(), (std::vector<std::string>{"items.code", "items.name", "items.price",
                                                   "items.tags", "items.note"}));
  std::vector<int> offsets;
  for (const query_field *f = items->o_fields; f; f = f->f_fldobj) offsets.push_back(f->f_offset);
  EXPECT_EQ(offsets, (std::vector<int>{0, 4, 24, 28, 36}));
  EXPECT_STREQ(items->o_fields->f_title, "Item code");
  EXPECT_STREQ(items->o_fields->f_fldobj->f_title, "");
  // A second load meets columns that are already selected and reports them, starting with code.
  load_record_fields(items);
  EXPECT_TRUE(has("ERROR  Field already selected - 'code'")) << messages;
}

TEST_F(QueryObjects, ObjectStarGoesAfterItsPlaceInTheSelectList) {
  open_shop();
  query_object *stock = from("stock", "stock");
  query_field *price = find_query_field(nullptr, "price", false);
  price->f_flags |= F_SELECTED;
  current_header->h_selected = price;
  query_field *total = find_query_field(nullptr, "total", true);
  total->f_flags |= F_SELECTED;
  price->f_selected = total;
  stock->o_flags |= O_ALL_SELECTED | O_WHOLE_RECORD;
  // The list stands for price, stock.*, total. o_select_pos names the column after which the
  // record goes, so its fields are linked between price and total and not at the end.
  stock->o_select_pos = price;
  load_record_fields(stock);
  EXPECT_EQ(selected(), (std::vector<std::string>{".price", "stock.code", "stock.note",
                                                   "stock.secret", ".total"}));
}

TEST_F(QueryObjects, IndexesInNumberOrderUpToADatabaseOnlyOne) {
  open_shop();
  query_object *items = from("items", "items");
  find_query_field(nullptr, "note", false);
  resolve_fields();
  load_indexes(items);
  EXPECT_EQ(messages, "");
  std::vector<std::string> seen;
  for (const query_index *qi = items->o_indexes; qi; qi = qi->qi_next) {
    // Writes an index as its number, u for unique or d for duplicates, then each part as
    // name@offset with - for descending.
    std::string s = std::to_string(qi->qi_number) + (qi->qi_unique ? "u" : "d") + ":";
    for (const key_part *kp = qi->qi_parts; kp; kp = kp->kp_next)
      s += std::string(" ") + kp->kp_field->f_name + (kp->kp_descending ? "-" : "") + "@" +
           std::to_string(kp->kp_field->f_offset);
    seen.push_back(s);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1u: code@0", "2d: name-@4 code@0"}));
  // Key fields missing from the chain are put at its head: code from index 1, then name from index
  // 2 in front of it. code is not added again for index 2, and note stays last.
  EXPECT_EQ(chain(items), (std::vector<std::string>{"name", "code", "note"}));
  EXPECT_EQ(items->o_nkeys, 2);
  const query_index *first = items->o_indexes;
  // A second call keeps the list already built.
  load_indexes(items);
  EXPECT_EQ(items->o_indexes, first);
}

TEST_F(QueryObjects, ACorrelatedReferenceCopiesTheEnclosingObject) {
  open_shop();
  query_header *outer = current_header;
  query_object *items = from("items", "items");
  query_header *sub = new_query_header(outer);
  EXPECT_EQ(outer->h_headers, sub);
  current_header = sub;
  // While the sub-query has no FROM entry, items could still be declared by it, so the lookup
  // gives a placeholder and not a copy of the outer object.
  EXPECT_EQ(get_query_object("items", nullptr, true)->o_flags & O_UNDECLARED, O_UNDECLARED)
      << "no FROM entry yet";
  // Drops the placeholder. Left in the list it would answer the next lookup of items, and the
  // enclosing query would not be searched.
  sub->h_objects = nullptr;
  from("stock", "stock");
  query_object *copy = get_query_object("items", nullptr, true);
  ASSERT_NE(copy, items);
  EXPECT_EQ(copy->o_flags & O_OUTER_COPY, O_OUTER_COPY);
  EXPECT_EQ(copy->o_fields, nullptr);
  EXPECT_NE(copy->o_desc, items->o_desc);
  // The record buffer is shared, so the sub-query sees the row the outer query stands on; the
  // descriptor and the field chain are the copy's own.
  EXPECT_EQ(copy->o_record, items->o_record);
  EXPECT_EQ(sub->h_flags & H_CORRELATED, H_CORRELATED);
  EXPECT_EQ(sub->h_objects->o_next, nullptr) << "the copy is not in the sub-query's list";
  query_field *f = find_query_field(copy, "price", false);
  EXPECT_EQ(f->f_flags & F_OUTER_FIELD, F_OUTER_FIELD);
  // The dependence runs one way, so the outer query is not marked.
  EXPECT_EQ(outer->h_flags & H_CORRELATED, 0);
}

TEST_F(QueryObjects, SelectedFieldsForGroupAndOrder) {
  open_shop();
  query_object *items = from("items", "items");
  query_field *price = find_query_field(items, "price", false);
  EXPECT_EQ(find_selected_field("items", "price", false), price);
  // The function only looks up: name is a field of items, but this query has not used it, so the
  // answer is null with an error.
  EXPECT_EQ(find_selected_field("items", "name", false), nullptr);
  EXPECT_TRUE(has("ERROR  Field not in SELECT list - 'name'")) << messages;
  messages.clear();
  query_field *sum = find_query_field(nullptr, "sum", true);
  sum->f_flags |= F_AGGREGATE;
  EXPECT_EQ(find_selected_field(nullptr, "sum", true), sum);
  EXPECT_EQ(messages, "");
  // The last argument says whether an aggregate is allowed. If it is not, the error is reported
  // and the field is still returned.
  EXPECT_EQ(find_selected_field(nullptr, "sum", false), sum);
  EXPECT_TRUE(has("ERROR  Aggregate functions invalid here")) << messages;
}

TEST_F(QueryObjects, ADelimitedFileLoadsItsWholeRecord) {
  open_shop();
  query_object *lines = from("lines", "lines");
  EXPECT_EQ(lines->o_type, 'E');
  EXPECT_EQ(lines->o_sep, '|');
  // The FROM entry sets this flag itself for a delimited file, without any star in the select
  // list.
  EXPECT_EQ(lines->o_flags & O_WHOLE_RECORD, O_WHOLE_RECORD);
  EXPECT_EQ(lines->o_keydesc, nullptr);
  find_query_field(nullptr, "note", false);
  resolve_fields();
  EXPECT_EQ(lines->o_fields, nullptr) << "not chained by the auto join";
}

TEST_F(QueryObjectsDeath, AnIsamObjectWithoutIndexOneEndsTheRun) {
  // In this style the child process runs the test again from its start, so the dictionary is built
  // and altered there too before the expected exit.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string shop = build("shop", kShopDictionary);
  open({shop}, false);
  // Removes the entry for index 1 of object 2, which is stock, so the FROM entry itself fails.
  alter(
      kor::dk_key, [](kor::DictRec& r) { r.set_num("obj_id", 2); r.set_num("index_no", 1); },
      nullptr);
  EXPECT_EXIT(from("stock", "stock"), testing::ExitedWithCode(255),
              "KORVEL-SQL: Can't access key info. for object stock");
}

TEST_F(QueryObjectsDeath, LoadIndexesWithoutIndexOneEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string shop = build("shop", kShopDictionary);
  open({shop}, false);
  // The object is set up while the dictionary is still whole and the key is removed afterwards, so
  // it is load_indexes that meets the gap.
  query_object *stock = from("stock", "stock");
  alter(
      kor::dk_key, [](kor::DictRec& r) { r.set_num("obj_id", 2); r.set_num("index_no", 1); },
      nullptr);
  EXPECT_EXIT(load_indexes(stock), testing::ExitedWithCode(255),
              "KORVEL-SQL: Can't access key info. for object stock");
}

TEST_F(QueryObjectsDeath, ADescriptorThatCannotBeBuiltEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string shop = build("shop", kShopDictionary);
  open({shop}, false);
  // load_object_def answers -1 for this size, and the FROM entry turns that answer into the end of
  // the run.
  alter_field("price", [](kor::DictRec& r) { r.set_num("fld_size", 9); });
  EXPECT_EXIT(from("items", "items"), testing::ExitedWithCode(255),
              "KORVEL-SQL: Error getting dictionary definition for 'items'");
}

TEST_F(QueryObjectsDeath, ARecordEntryWithoutItsField) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string shop = build("shop", kShopDictionary);
  open({shop}, false);
  query_object *stock = from("stock", "stock");
  // The record entry for note stays while its field is gone, which shows only when the entry is
  // followed.
  alter_field("note", nullptr);
  EXPECT_EXIT(load_record_fields(stock), testing::ExitedWithCode(255),
              "KORVEL-SQL: record info. corrupt for object stock");
}

TEST_F(QueryObjectsDeath, AKeyFieldMissingFromTheRecord) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string shop = build("shop", kShopDictionary);
  open({shop}, false);
  query_object *items = from("items", "items");
  // Removes the record entry at offset 4, which is name. Index 1 on code is intact, so the failure
  // comes from index 2.
  alter(
      kor::dk_record, [](kor::DictRec& r) { r.set_num("obj_id", 1); r.set_num("rec_offset", 4); },
      nullptr);
  EXPECT_EXIT(load_indexes(items), testing::ExitedWithCode(255),
              "dict_error: key field 'name' not in record for 'items'");
}

TEST_F(QueryObjectsDeath, AKeyFieldMissingFromTheDictionary) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string shop = build("shop", kShopDictionary);
  open({shop}, false);
  query_object *stock = from("stock", "stock");
  // Here the definition of the field goes and not its place in the record, which ends the run with
  // a different message from the case above.
  alter_field("code", nullptr);
  EXPECT_EXIT(load_indexes(stock), testing::ExitedWithCode(255),
              "dict_error: keys corrupt for 'stock'");
}

}  // namespace
}  // namespace sql_test
