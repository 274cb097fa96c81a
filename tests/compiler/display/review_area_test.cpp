// DISPLAY in the DETAIL of REVIEW and DATA-GRID screens: the review area's
// first row, the rows of later entries, the currency column, the titles a
// DATA-GRID column takes from the dictionary and the hand-over of DATA-GRID
// elements to the field-entry compiler.
#include "compiler/display/display.h"
#include "compiler/fields/fields.h"
#include "compiler/fields/fields_internal.h"
#include "compiler/output/ops_area.h"
#include "tests/compiler/display/output_fixture.h"

namespace kor_test {
namespace {

class ReviewAreaTest : public OutputTest {
 protected:
  void TearDown() override {
    kor::field_lookup_hooks.dictionary_field = nullptr;
    kor::field_documentation = nullptr;
    kor::display_to_accept = nullptr;
    OutputTest::TearDown();
  }
  // A dictionary with one alpha field, cust-name, documented as "Customer".
  void dictionary(const std::string& title = "Customer") {
    kor::field_lookup_hooks.dictionary_field = [](const std::string& name) -> std::uint32_t {
      if (name != "cust-name") return 0;
      std::uint32_t f = kor::op_offset(kor::op_alloc(L::field::size));
      unsigned char *r = kor::op_at(f);
      L::put(r, L::field::name, kor::op_offset(kor::op_savename(name)));
      L::put(r, L::field::type, 10);
      L::put(r, L::field::letter, 'A');
      L::put(r, L::field::elem_size, 10);
      L::put(r, L::field::occurs, 1);
      L::put(r, L::field::origin, 0);
      kor::append_program_field(f);
      return f;
    };
    kor::field_documentation = [title](std::uint32_t, int kind) {
      return kind == 4 ? title : std::string();
    };
  }
  // Clean but for the primary object a REVIEW screen asks for, which these
  // screens leave out.
  bool clean_screen() const {
    return count("ERROR") == count("Primary object required for screen") && !aborted;
  }
  // The title of an element: 0 for a short one.
  static std::uint32_t title_of(std::uint32_t e) {
    return get(e, E::flags) & E::LONG ? get(e, E::title) : 0;
  }
  std::uint32_t review_start() const { return unit_get("s", L::proc::review_start_row); }
  std::uint32_t first_display() const { return nth_element(R::DISPLAY, 0, detail("s")); }
};

TEST_F(ReviewAreaTest, RowsOfTheDetail) {
  const Diagnosed cases[] = {
      {"DISPLAY i @ n + 1,5", "Rows in DETAIL of REVIEW screen cannot be expressions"},
      {"DISPLAY i @ 5,5\nDISPLAY n @ 7,5", "REVIEW field/expr. not at start of review area"},
      {"DISPLAY i @ 5,5\nDISPLAY n @ 10,5", "REVIEW field/expr. not at start of review area"},
  };
  for (const auto& c : cases) {
    compile_source(screen("REVIEW OCCURS 3 BY 2", c.body));
    EXPECT_EQ(count(c.message), 1) << c.body << "\n" << messages;
  }
  // Rows of the first entry and rows below the area are fine.
  for (const char *body : {"DISPLAY i @ 5,5\nDISPLAY n @ 6,5", "DISPLAY i @ 5,5\nDISPLAY n @ 11,5",
                           "DISPLAY i @ 5,5\nDISPLAY n @ 3,5"}) {
    compile_source(screen("REVIEW OCCURS 3 BY 2", body));
    EXPECT_TRUE(clean_screen()) << body << "\n" << messages;
  }
}

TEST_F(ReviewAreaTest, TheFirstRowStartsTheReviewArea) {
  compile_source(screen("REVIEW OCCURS 3", "DISPLAY i @ 8,5\nDISPLAY n @ 4,5"));
  ASSERT_TRUE(clean_screen()) << messages;
  EXPECT_EQ(review_start(), 8u);
  // Outside a REVIEW screen nothing is recorded.
  compile_source(screen("", "DISPLAY i @ 8,5"));
  EXPECT_EQ(review_start(), 0u);
}

TEST_F(ReviewAreaTest, CurrencyColumn) {
  const char kWarning[] = "WARNING  Currency indicator will be overwritten";
  compile_source(screen("REVIEW OCCURS 3", "DISPLAY i @ 5,1"));
  EXPECT_EQ(count(kWarning), 1) << messages;
  compile_source(screen("WINDOW @ 2,4 TO @ 20,70 REVIEW OCCURS 3", "DISPLAY i @ 5,4"));
  EXPECT_EQ(count(kWarning), 1) << messages;
  compile_source(screen("REVIEW OCCURS 3", "DISPLAY i @ 5,2"));
  EXPECT_EQ(count(kWarning), 0) << messages;
  compile_source(screen("DATA-GRID OCCURS 3", "DISPLAY i @ 5,1"));
  EXPECT_EQ(count(kWarning), 0) << messages;
}

TEST_F(ReviewAreaTest, DataGridColumnsTakeTheDictionaryTitle) {
  dictionary();
  compile_source(screen("DATA-GRID OCCURS 3", "DISPLAY cust-name @ 5,2"));
  ASSERT_TRUE(clean_screen()) << messages;
  std::uint32_t e = first_display();
  EXPECT_EQ(get(e, E::flags) & E::LONG, E::LONG);
  std::uint32_t item = text_item_of(get(e, E::title));
  ASSERT_NE(item, 0u) << messages;
  const unsigned char *entry = kor::text_item_entry(static_cast<int>(item));
  EXPECT_EQ(static_cast<char>(L::get_raw(entry, L::text_item::kind)), 'D');
  EXPECT_EQ(text(L::get_raw(entry, L::text_item::text)), "Customer");
}

TEST_F(ReviewAreaTest, NoDictionaryTitleWhereItDoesNotApply) {
  struct Case {
    const char *header;
    const char *body;
  } cases[] = {
      {"DATA-GRID OCCURS 3", "DISPLAY cust-name @ 5,2 NO-TITLE"},
      {"DATA-GRID OCCURS 3", "DISPLAY i @ 5,2\nDISPLAY cust-name @ 9,2"},  // below the area
      {"REVIEW OCCURS 3", "DISPLAY cust-name @ 5,2"},                      // no DATA-GRID
      {"DATA-GRID OCCURS 3", "DISPLAY i @ 5,2"},                           // a program field
  };
  dictionary();
  for (const Case& c : cases) {
    compile_source(screen(c.header, c.body));
    for (std::uint32_t op : all_ops(R::DISPLAY, detail("s")))
      EXPECT_EQ(title_of(element(op)), 0u) << c.body << messages;
  }
  dictionary("   ");
  compile_source(screen("DATA-GRID OCCURS 3", "DISPLAY cust-name @ 5,2"));
  EXPECT_EQ(title_of(first_display()), 0u) << "a blank text gives no title";
}

TEST_F(ReviewAreaTest, PrintOfADictionaryFieldLoadsItsDrillBackLine) {
  dictionary();
  kor::field_documentation = [](std::uint32_t, int kind) {
    return kind == 5 ? std::string("orders %cust-name%") : std::string();
  };
  compile("PRINT cust-name\nREPORT");
  ASSERT_TRUE(messages.find("ERROR") == std::string::npos) << messages;
  std::uint32_t field = get(nth_element(R::PRINT), E::value);
  field = get(field, R::op_field_ref::field);
  EXPECT_EQ(saved(get(field, L::field::drill_back)), "orders %cust-name%");
  // A DISPLAY leaves it alone.
  compile("DISPLAY cust-name @ 1,1");
  field = get(get(nth_element(R::DISPLAY), E::value), R::op_field_ref::field);
  EXPECT_EQ(get(field, L::field::drill_back), 0u);
}

TEST_F(ReviewAreaTest, DataGridElementsAreOfferedToTheFieldEntryCompiler) {
  int offered = 0;
  kor::display_to_accept = [&](const unsigned char *element) {
    offered++;
    return L::get_raw(element, E::column) == 2 ? 0 : -1;
  };
  compile_source(screen("DATA-GRID OCCURS 3", "DISPLAY i @ 5,2\nDISPLAY n @ 5,8"));
  ASSERT_TRUE(clean_screen()) << messages;
  EXPECT_EQ(offered, 2);
  std::vector<std::uint32_t> ops = all_ops(R::DISPLAY, detail("s"));
  ASSERT_EQ(ops.size(), 1u);  // the first became a field entry
  EXPECT_EQ(get(element(ops[0]), E::column), 8u);
  // Without the hook every element is an op 26.
  kor::display_to_accept = nullptr;
  compile_source(screen("DATA-GRID OCCURS 3", "DISPLAY i @ 5,2\nDISPLAY n @ 5,8"));
  EXPECT_EQ(all_ops(R::DISPLAY, detail("s")).size(), 2u);
}

}  // namespace
}  // namespace kor_test
