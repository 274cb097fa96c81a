// ACCEPT ... HELP-SCREEN: the generated pick-list screen its record names
// at bytes 75-77 (kind, review flags, modes, window and review area, the
// BEFORE, DETAIL and AFTER chains) and the clause's diagnostics.
#include "tests/compiler/accept/accept_fixture.h"

namespace kor_test {
namespace {

namespace P = L::proc;

// Compiles ACCEPT statements with a HELP-SCREEN clause and examines the second screen that the
// clause generates. The fixture wraps each statement in a screen named s, with these objects
// declared before it; the tests then go from the ACCEPT record to the generated screen, and on to
// its chains of operations, window numbers and field entries. The objects matter to the results:
// cust and reg share their fields, while own and own2 are NO-JOINS and need an object in
// references. Other tests check error messages, and that compiling the inner screen leaves the
// outer one undisturbed.
const char kObjects[] =
    "OBJECT cust TYPE INDEXED RECORD cno PIC 9(4) region PIC x(4) cname PIC x(8) END-RECORD "
    "KEY cno UNIQUE KEY region cname\n"
    "OBJECT reg TYPE INDEXED RECORD rcode PIC x(4) rname PIC x(20) END-RECORD KEY rcode\n"
    "OBJECT own TYPE INDEXED NO-JOINS RECORD ocode PIC x(4) oname PIC x(10) END-RECORD KEY ocode\n"
    "OBJECT own2 TYPE INDEXED NO-JOINS RECORD pcode PIC x(4) END-RECORD KEY pcode\n";

// Helpers that start from the ACCEPT record of the last compile. They hold no state of their own,
// so an offset taken before another accept() must not be used after it.
class HelpScreenTest : public AcceptTest {
 protected:
  void accept(const std::string& statements, bool debug = false) {
    compile_source(std::string(kFlowFields) + kObjects + "SCREEN s\n" + statements + "\nEND-SCREEN\n", debug);
  }
  // The generated screen of the n-th ACCEPT.
  std::uint32_t help(std::size_t n = 0) const { return get(accept_rec(n), A::help_screen); }
  std::uint32_t help_get(L::Field f, std::size_t n = 0) const { return get(help(n), f); }
  // Follows the mode list until next is 0 and keeps its order, so a comparison with a vector
  // checks the order of the modes as well as their names.
  std::vector<std::string> modes(std::uint32_t proc) const {
    std::vector<std::string> out;
    for (std::uint32_t e = get(proc, P::modes); e; e = get(e, L::mode_list::next))
      out.push_back(text(get(get(e, L::mode_list::mode), L::mode::name)));
    return out;
  }
  // The text of a one-operation 'D' text chain.
  std::string title(std::uint32_t chain) const {
    // An empty result stands for both a missing chain and one that does not start with a text
    // operation.
    if (!chain || opcode(chain) != L::op::TEXT) return "";
    const unsigned char *e = kor::text_item_entry(static_cast<int>(get(chain, L::op_text::item)));
    // The entry's first byte is put before the text, which gives results such as "D:cno".
    return std::string(1, static_cast<char>(e[0])) + ":" + text(L::get_raw(e, L::text_item::text));
  }
  // Counts from 0 among the ACCEPTs inside the generated screen's detail, not those of s. It looks
  // only at the help screen of the first ACCEPT in s, and gives 0 if there is no such entry.
  std::uint32_t help_accept(std::size_t n) const {
    std::uint32_t op = find_op(help_get(P::detail), R::ACCEPT, static_cast<int>(n));
    return op ? get(op, R::op_accept::record) : 0;
  }
};

const char kPlain[] = "ACCEPT cno @ 5,1 HELP-SCREEN PRIMARY cust SHOWING cno cname \"Name\"";

TEST_F(HelpScreenTest, TheScreenIsADataGridReviewWithItsModesAndWindow) {
  // Debug compilation must not change the generated screen, so both passes expect the same
  // numbers.
  for (bool debug : {false, true}) {
    accept(kPlain, debug);
    ASSERT_TRUE(clean()) << messages;
    EXPECT_GE(accept_length(), 78u);
    std::uint32_t p = help();
    ASSERT_NE(p, 0u);
    EXPECT_EQ(get(p, P::proc_flags) & P::kind_mask, static_cast<std::uint32_t>(P::SCREEN));
    EXPECT_EQ(get(p, P::review_flags), 0x8091u);
    EXPECT_EQ(modes(p), (std::vector<std::string>{"~-select", "find", "next-scr", "prev-scr", "next", "prev"}));
    EXPECT_NE(get(p, P::primary), 0u);
    // Checked apart from primary, because naming the object alone would leave the screen without a
    // query.
    EXPECT_NE(get(p, P::select), 0u) << "the PRIMARY becomes the screen's query";
    // With no @ in the clause the window starts at 10,1, whatever the position of the ACCEPT, here
    // 5,1.
    EXPECT_EQ(get(p, P::window_top), 10u);
    EXPECT_EQ(get(p, P::window_left), 1u);
    EXPECT_EQ(get(p, P::window_bottom), 23u);
    EXPECT_EQ(get(p, P::review_rows), 10u);
    // One line per entry and ten entries fill rows 11 to 20. The titles stand in row 10, on the
    // top edge of the window.
    EXPECT_EQ(get(p, P::review_lines), 1u);
    EXPECT_EQ(get(p, P::review_start_row), 11u);
    // Columns: cno (width 4) at 3, "Name" over cname (width 8) at 8; the
    // window ends at 17.
    EXPECT_EQ(get(p, P::window_right), 17u);
    // The enclosing screen is still the one compiled after the clause.
    EXPECT_EQ(ops(detail("s")).back(), R::ACCEPT);
  }
}

TEST_F(HelpScreenTest, BeforeBoxesAndSavesAfterRestores) {
  accept(kPlain);
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t p = help();
  std::uint32_t before = get(p, P::before);
  ASSERT_EQ(ops(before), (std::vector<int>{R::BOX, R::PUSH}));
  // The box has the same four edges as the window: 10,1 to 23,17.
  std::uint32_t box = get(before, R::op_box::record);
  EXPECT_EQ(get(box, R::box_record::top_row), 10u);
  EXPECT_EQ(get(box, R::box_record::top_column), 1u);
  EXPECT_EQ(get(box, R::box_record::bottom_row), 23u);
  EXPECT_EQ(get(box, R::box_record::bottom_column), 17u);
  std::uint32_t save = get(before, L::op::next);
  // PUSH and the POP in AFTER must name the same object, the help screen's primary, or the save
  // and the restore would not pair up.
  EXPECT_EQ(get(save, R::op_record::object), get(p, P::primary));
  EXPECT_EQ(get(save, R::op_record::flags), 0u);
  std::uint32_t after = get(p, P::after);
  ASSERT_EQ(ops(after), (std::vector<int>{R::POP}));
  EXPECT_EQ(get(after, R::op_pop::object), get(p, P::primary));
  EXPECT_EQ(get(after, R::op_pop::flags), 0u);
}

TEST_F(HelpScreenTest, DetailTestsTheSelectModeThenEntersEachShownField) {
  accept(kPlain);
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t detail = help_get(P::detail);
  // Without USING the accepted field itself is chosen: THEN is only EXIT.
  ASSERT_EQ(ops(detail), (std::vector<int>{R::IF, R::EXIT, R::ACCEPT, R::ACCEPT}));
  std::uint32_t cond = get(detail, R::op_if::condition);
  // The condition is a chain in operand order: the built-in call, the mode it is compared with,
  // then the comparison.
  ASSERT_EQ(ops(cond), (std::vector<int>{L::op::CALL_BUILTIN, L::op::MODE_VALUE, L::op::COMPARE}));
  EXPECT_EQ(get(cond, L::op_call::code), 73u);
  std::uint32_t mode = get(cond, L::op::next);
  // The mode is reached indirectly. The operand's value locates a place in the operations, and the
  // offset stored there leads to the mode record with the name.
  std::uint32_t mode_rec = L::get_raw(kor::op_at(get(mode, L::op_literal::value)), L::Field{0, 4});
  EXPECT_EQ(text(get(mode_rec, L::mode::name)), "~-select");
  EXPECT_EQ(get(last(cond), L::op_compare::code), L::op_compare::EQ);
  // if_false holds the EXIT that ends the THEN part, not the ACCEPT that follows it. Code that
  // walks the branch has to allow for this.
  EXPECT_EQ(get(detail, R::op_if::if_false), find_op(detail, R::EXIT));

  std::uint32_t first = help_accept(0), second = help_accept(1);
  std::uint32_t first_op = find_op(detail, R::ACCEPT);
  EXPECT_EQ(get(first_op, R::op_accept::length), 89u);
  EXPECT_EQ(get(find_op(detail, R::ACCEPT, 1), R::op_accept::length), 89u);
  // The help screen has an entry list of its own: its first ACCEPT has no previous entry, and the
  // second goes back only to the first.
  EXPECT_EQ(get(first, A::previous), 0u);
  EXPECT_EQ(get(second, A::previous), first_op);
  EXPECT_EQ(get(first, A::field), field_desc("cno"));
  EXPECT_EQ(get(second, A::field), field_desc("cname"));
  for (std::uint32_t r : {first, second}) {
    EXPECT_EQ(get(r, A::entry_flags), A::DETAIL);
    EXPECT_EQ(get(r, A::row), 11u);
    EXPECT_EQ(get(r, A::title_row), 10u);
    EXPECT_EQ(get(r, A::object), 0u) << "cust shares its fields";
  }
  EXPECT_EQ(get(first, A::column), 3u);
  // cno takes columns 3 to 6, one column stays free, and cname starts at 8. It ends at 15, two
  // columns before the right edge at 17.
  EXPECT_EQ(get(second, A::column), 8u);
  EXPECT_EQ(get(second, A::title_column), 8u);
  EXPECT_EQ(get(first, A::width), 4u);
  // With no label written, the field's own name becomes the title; cname has the label "Name"
  // instead.
  EXPECT_EQ(title(get(first, A::title)), "D:cno");
  EXPECT_EQ(title(get(second, A::title)), "D:Name");
}

TEST_F(HelpScreenTest, UsingAnotherFieldAssignsItBeforeTheExit) {
  accept("ACCEPT s @ 5,1 HELP-SCREEN USING cname PRIMARY cust SHOWING cno cname");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t detail = help_get(P::detail);
  // The ASSIGN has to come before the EXIT, since the chosen value must be in s before the help
  // screen is left.
  ASSERT_EQ(ops(detail), (std::vector<int>{R::IF, R::ASSIGN, R::EXIT, R::ACCEPT, R::ACCEPT}));
  std::uint32_t assign = find_op(detail, R::ASSIGN);
  EXPECT_EQ(get(assign, R::op_assign::field), field_desc("s"));
  std::uint32_t value = get(assign, R::op_assign::value);
  ASSERT_EQ(ops(value), (std::vector<int>{L::op::FIELD}));
  EXPECT_EQ(get(value, R::op_field_ref::field), field_desc("cname"));
  // The THEN part now has two operations, and if_false still names the last of them.
  EXPECT_EQ(get(detail, R::op_if::if_false), find_op(detail, R::EXIT));
}

TEST_F(HelpScreenTest, ANoJoinsHelpObjectPrefixesTheGeneratedReferences) {
  accept("ACCEPT s @ 5,1 HELP-SCREEN USING own.ocode PRIMARY own SHOWING ocode oname");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t own = help_get(P::primary);
  // SHOWING was written without prefixes, yet both entries carry the object, because own does not
  // share its fields.
  EXPECT_EQ(get(help_accept(0), A::object), own);
  EXPECT_EQ(get(help_accept(1), A::object), own);
  std::uint32_t value = get(find_op(help_get(P::detail), R::ASSIGN), R::op_assign::value);
  EXPECT_EQ(get(value, R::op_field_ref::object), own);
  // The leniency does not extend to USING: a plain ocode there is not taken as own's field,
  // although SHOWING accepts it.
  accept("ACCEPT s @ 5,1 HELP-SCREEN USING ocode PRIMARY own SHOWING ocode oname");
  EXPECT_TRUE(has("Field not contained in help object")) << messages;
}

TEST_F(HelpScreenTest, TheWindowFollowsAtAndOccurs) {
  // In the clean cases the bottom is top + entries + 3: 3 + 4 + 3 gives 10. Without OCCURS the
  // entries fill the space down to row 23, so a top of 15 leaves 23 - 3 - 15 = 5, and a top of 22
  // leaves none. OCCURS 20 from row 10 would end at 33, past the bottom, while 25 is already
  // refused as a number.
  struct Case {
    const char *clauses;
    std::uint32_t top, entries, bottom;
    const char *message;  // nullptr: compiled clean
  } cases[] = {
      {"", 10, 10, 23, nullptr},
      {"@ 15,1", 15, 5, 23, nullptr},
      {"@ 3,5 OCCURS 4", 3, 4, 10, nullptr},
      {"@ 22,1", 0, 0, 0, "HELP-SCREEN OCCURS amount is too small"},
      {"OCCURS 25", 0, 0, 0, "Numeric value invalid or out of range"},
      {"OCCURS 0", 0, 0, 0, "Numeric value invalid or out of range"},
      {"OCCURS 2.5", 0, 0, 0, "Numeric value invalid or out of range"},
      {"OCCURS x", 0, 0, 0, "Numeric-literal expected"},
      {"OCCURS 20", 0, 0, 0, "HELP-SCREEN extends past bottom of screen"},
      {"@ i,1", 0, 0, 0, "HELP-SCREEN window coordinates cannot be expressions"},
  };
  for (const Case& c : cases) {
    accept(std::string("ACCEPT cno @ 5,1 HELP-SCREEN PRIMARY cust SHOWING cno ") + c.clauses);
    if (c.message) {
      EXPECT_EQ(count(c.message), 1) << c.clauses << "\n" << messages;
      // A failed compile has no window to measure, so the zeros in these rows are never compared.
      continue;
    }
    ASSERT_TRUE(clean()) << c.clauses << "\n" << messages;
    EXPECT_EQ(help_get(P::window_top), c.top) << c.clauses;
    EXPECT_EQ(help_get(P::review_rows), c.entries) << c.clauses;
    EXPECT_EQ(help_get(P::window_bottom), c.bottom) << c.clauses;
    // The titles take the top row of the window, so the entries start one row below it.
    EXPECT_EQ(help_get(P::review_start_row), c.top + 1) << c.clauses;
  }
}

TEST_F(HelpScreenTest, TwentyShownFieldsAndNoMore) {
  std::string record, list;
  for (int i = 1; i <= 21; i++) {
    record += " f" + std::to_string(i) + " PIC x";
    // The record gets 21 fields but the list only 20. The one-letter titles keep each column one
    // wide, so the twentieth starts at 3 + 19 * 2 = 41 and the limit on width does not interfere.
    if (i <= 20) list += " f" + std::to_string(i) + " \"x\"";
  }
  std::string objects = "OBJECT wide TYPE INDEXED RECORD" + record + " END-RECORD KEY f1\n";
  compile_source(std::string(kFlowFields) + objects + "SCREEN s\nACCEPT s @ 5,1 HELP-SCREEN USING f1 PRIMARY wide SHOWING" +
          list + "\nEND-SCREEN\n");
  ASSERT_TRUE(clean()) << messages;
  EXPECT_EQ(all_ops(R::ACCEPT, help_get(P::detail)).size(), 20u);
  // The same list with f21 added is one field over the limit.
  compile_source(std::string(kFlowFields) + objects + "SCREEN s\nACCEPT s @ 5,1 HELP-SCREEN USING f1 PRIMARY wide SHOWING" +
          list + " f21\nEND-SCREEN\n");
  EXPECT_EQ(count("Too many fields in HELP-SCREEN"), 1) << messages;
}

TEST_F(HelpScreenTest, TwoClausesMakeTwoScreens) {
  accept(std::string(kPlain) + "\nACCEPT cname @ 6,1 HELP-SCREEN PRIMARY cust SHOWING cno cname");
  ASSERT_TRUE(clean()) << messages;
  ASSERT_NE(help(0), 0u);
  ASSERT_NE(help(1), 0u);
  EXPECT_NE(help(0), help(1));
  EXPECT_NE(help_get(P::detail, 0), help_get(P::detail, 1));
  // Compiling the second clause must not have touched the first screen, whose detail still begins
  // with the entry of cno.
  EXPECT_EQ(get(help_accept(0), A::field), field_desc("cno"));
}

TEST_F(HelpScreenTest, EachErrorIsGivenOnce) {
  // Several rows differ in one point only. Without USING the accepted field must itself be in the
  // help object, so rcode fails on cust. Mixed prefixes fail both within SHOWING and between USING
  // and SHOWING. In the last row cno would start at column 62 and the 25-letter label at 67, which
  // takes it to column 91.
  const Diagnosed cases[] = {
      {"ACCEPT cno @ 5,1 HELP-SCREEN SHOWING cno", "No PRIMARY clause for HELP-SCREEN"},
      {"ACCEPT cno @ 5,1 HELP-SCREEN PRIMARY cust", "No SHOWING clause for HELP-SCREEN"},
      {"ACCEPT cno @ 5,1 HELP-SCREEN PRIMARY cust SHOWING cno rname", "Field not contained in help object"},
      {"ACCEPT rcode @ 5,1 HELP-SCREEN PRIMARY cust SHOWING cno", "Field not contained in help object"},
      {"ACCEPT s @ 5,1 HELP-SCREEN USING own.ocode PRIMARY own SHOWING own.ocode own2.pcode",
       "Object prefixes are not consistent"},
      {"ACCEPT s @ 5,1 HELP-SCREEN USING own.ocode PRIMARY own SHOWING own2.pcode",
       "Object prefixes are not consistent"},
      {"ACCEPT cno @ 5,1 HELP-SCREEN USING cname PRIMARY cust SHOWING cno cname", "Incompatible field"},
      {"ACCEPT names[1] @ 5,1 HELP-SCREEN USING cname PRIMARY cust SHOWING cname",
       "USING cannot be used if ACCEPTed field is subscripted"},
      {"ACCEPT cno @ 5,1 HELP-SCREEN PRIMARY cust SHOWING cno SHOWING cname",
       "Duplicate or incompatible clause"},
      {"ACCEPT cno @ 5,1 HELP-SCREEN @ 2,1 @ 3,1 PRIMARY cust SHOWING cno",
       "Duplicate or incompatible clause"},
      {"ACCEPT cno @ 5,1 ON HELP-KEY\nSET n = 4\nEND-ON HELP-SCREEN PRIMARY cust SHOWING cno",
       "Duplicate or incompatible clause"},
      {"ACCEPT cno @ 5,1 HELP-SCREEN @ 10,60 PRIMARY cust SHOWING cno cname \"A long label for a column\"",
       "HELP-SCREEN is too wide"},
  };
  for (const Diagnosed& c : cases) {
    accept(c.body);
    // Exactly one message is wanted, so giving up on a clause must not report the same fault
    // again.
    EXPECT_EQ(count(c.message), 1) << c.body << "\n" << messages;
    EXPECT_FALSE(clean()) << c.body;
  }
}

TEST_F(HelpScreenTest, AUsingFieldNotShownIsWarnedAbout) {
  accept("ACCEPT s @ 5,1 HELP-SCREEN USING cname PRIMARY cust SHOWING cno");
  // clean() has to hold although the message below was given: it is a warning and the program
  // still compiles.
  EXPECT_TRUE(clean()) << messages;
  EXPECT_EQ(count("USING field not being shown"), 1) << messages;
}

TEST_F(HelpScreenTest, TheAcceptGoesOnWithItsOwnClausesAfterTheHelpScreen) {
  accept("ACCEPT cno @ 5,1 HELP-SCREEN PRIMARY cust SHOWING cno READ-ONLY\nACCEPT s @ 6,1\nRE-ENTER s");
  ASSERT_TRUE(clean()) << messages;
  // READ-ONLY ends the SHOWING list and belongs to the outer ACCEPT, so it must show in that
  // record's flags.
  EXPECT_EQ(get(accept_rec(0), A::entry_flags) & A::READ_ONLY, A::READ_ONLY);
  // The second ACCEPT goes back to the first, never into the help screen.
  EXPECT_EQ(get(accept_rec(1), A::previous), screen_ops(R::ACCEPT)[0]);
}

TEST_F(HelpScreenTest, AnEarlierRefreshWaitsForTheEnclosingBodyToEnd) {
  // The REFRESH comes before the entry it names and stays open until the body of s ends. The end
  // of the generated screen's body, which comes in between, must neither settle it nor report it
  // as an error.
  accept("REFRESH s\nACCEPT cno @ 5,1 HELP-SCREEN PRIMARY cust SHOWING cno\nACCEPT s @ 6,1");
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t refresh = find_op(detail("s"), R::REFRESH);
  ASSERT_NE(refresh, 0u);
  // Index 1 is the ACCEPT of s, the second entry of the outer screen.
  EXPECT_EQ(get(refresh, R::op_refresh::entry), screen_ops(R::ACCEPT)[1]);
}

}  // namespace
}  // namespace kor_test
