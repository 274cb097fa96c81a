// DO (flags, modes, argument and result lists, parameter matching before
// and after the definition), EXIT, RE-ENTER and BACK-TO-DETAIL, and the
// statement prologue around them.
#include "compiler/flow/do_statement.h"
#include "compiler/output/emit.h"
#include "compiler/flow/flow_layout.h"
#include "tests/compiler/flow/flow_fixture.h"

namespace kor_test {
namespace {

namespace D = R::op_do;
namespace DF = R::do_flag;

// Compiles whole sources holding a DO, EXIT, RE-ENTER or BACK-TO-DETAIL and checks the operations,
// the unit records and the messages they leave. Most sources come from with_unit, which puts main
// ahead of the other units, so a DO there is met before its target is defined. In that case the
// first DO records the shapes of its arguments on the target's unit record, and later DOs and the
// definition itself are matched against them. The RE-ENTER tests install a global finder in place
// of the search for an earlier field entry, and it has to be cleared after each of them.
class DoTest : public FlowTest {
 protected:
  // The mode names of a DO's mode list.
  std::vector<std::string> mode_names(std::uint32_t op) const {
    std::vector<std::string> v;
    // A list entry holds the offset of a mode record, and that record holds the offset of its name
    // in the text table, hence the two nested reads.
    for (std::uint32_t e = get(op, D::modes); e; e = get(e, L::mode_list::next))
      v.emplace_back(table().text(get(get(e, L::mode_list::mode), L::mode::name)));
    return v;
  }
  // Works for any record type linked by offsets: the caller passes the link field, for example
  // arg_entry::next or param_entry::next. A first offset of 0 gives an empty vector.
  std::vector<std::uint32_t> list(std::uint32_t first, L::Field next) const {
    std::vector<std::uint32_t> v;
    for (std::uint32_t e = first; e; e = get(e, next)) v.push_back(e);
    return v;
  }
  // The other units follow main. A test that needs a unit defined before the DO has to put its
  // text in front of the result.
  static std::string with_unit(const std::string& main_body, const std::string& other) {
    return std::string("PROCEDURE main\n") + kFlowFields + main_body + "\nEND-PROCEDURE\n" + other;
  }
};

TEST_F(DoTest, PlainDoIsOperation57) {
  compile_source(with_unit("DO sub", "PROCEDURE sub\nSET n = 1\nEND-PROCEDURE\n"));
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t op = find_op(detail(), R::DO);
  ASSERT_NE(op, 0u);
  // The DO was compiled before sub was defined, yet its proc is the offset found under that name
  // afterwards: the definition fills in the record the DO had already created.
  EXPECT_EQ(get(op, D::proc), unit("sub"));
  EXPECT_EQ(get(op, D::flags), 0u);
  EXPECT_EQ(get(op, D::modes), 0u);
}

TEST_F(DoTest, ParametersAndReturningMakeOperation58) {
  compile_source(with_unit("DO sub PARAMETERS n + 1, s RETURNING tot arr[2]",
                           "PROCEDURE sub PARAMETERS a PIC 9(4) b PIC X(8) RETURNING c PIC 9(7)V99 "
                           "d PIC 9(4)\nEND-PROCEDURE\n"));
  ASSERT_TRUE(clean()) << messages;
  std::uint32_t op = find_op(detail(), R::DO_PARAMS);
  ASSERT_NE(op, 0u);
  std::vector<std::uint32_t> args = list(get(op, D::args), R::arg_entry::next);
  ASSERT_EQ(args.size(), 2u);
  // Arguments are expression chains in postfix order, so n + 1 is stored as the field n, the
  // literal 1 and then the addition.
  EXPECT_EQ(ops(get(args[0], R::arg_entry::expr)),
            (std::vector<int>{L::op::FIELD, L::op::LITERAL, L::op::ADD}));
  std::vector<std::uint32_t> rets = list(get(op, D::rets), R::ret_entry::next);
  ASSERT_EQ(rets.size(), 2u);
  EXPECT_EQ(get(rets[0], R::ret_entry::field), field_desc("tot"));
  // A result without a subscript keeps 0 here, while arr[2] stores the chain that computes its
  // index.
  EXPECT_EQ(get(rets[0], R::ret_entry::subscript), 0u);
  EXPECT_EQ(get(rets[1], R::ret_entry::field), field_desc("arr"));
  EXPECT_NE(get(rets[1], R::ret_entry::subscript), 0u);
}

TEST_F(DoTest, DoBeforeTheDefinitionRecordsTheArgumentShapes) {
  // The first DO records the shapes and the second is checked against them. The literals 1 and 2
  // agree with n and i because class and occurrence count are compared, not the values or the
  // field names.
  compile_source(with_unit("DO later PARAMETERS n i\nDO later PARAMETERS 1 2", ""));
  // the definition is missing: error 30 at the end, but the lists are kept
  std::uint32_t p = unit("later");
  ASSERT_NE(p, 0u);
  std::vector<std::uint32_t> formal = list(get(p, L::proc::params), L::param_entry::next);
  ASSERT_EQ(formal.size(), 2u);
  for (std::uint32_t e : formal) {
    // Class 1 is numeric, and a plain field or literal has one occurrence.
    EXPECT_EQ(get(e, L::param_entry::class_word), 1u);
    EXPECT_EQ(get(e, L::param_entry::occurs), 1u);
  }
  EXPECT_EQ(count("Screen/Procedure not defined"), 1) << messages;
}

TEST_F(DoTest, WholeArrayArgumentCountsItsOccurrences) {
  compile_source(with_unit("DO later PARAMETERS arr names[1]", ""));
  std::uint32_t p = unit("later");
  std::vector<std::uint32_t> formal = list(get(p, L::proc::params), L::param_entry::next);
  ASSERT_EQ(formal.size(), 2u);
  // arr is passed without a subscript and so counts all 5 of its occurrences. names[1] picks a
  // single element and counts 1, although names itself has OCCURS 3.
  EXPECT_EQ(get(formal[0], L::param_entry::occurs), 5u);
  EXPECT_EQ(get(formal[1], L::param_entry::class_word), 0u);  // alpha
  EXPECT_EQ(get(formal[1], L::param_entry::occurs), 1u);
  std::uint32_t op = find_op(detail(), R::DO_PARAMS);
  std::uint32_t arg = get(get(op, D::args), R::arg_entry::expr);
  ASSERT_EQ(ops(arg), (std::vector<int>{L::op::FIELD}));
  // The missing subscript is what marks the reference as the whole array.
  EXPECT_EQ(get(arg, R::op_field_ref::subscript), 0u);
}

// One source in three pieces around main, so that a case can define its target before the DO,
// after it, or not at all.
struct Mismatch {
  const char *before;  // units ahead of main
  const char *main_body;
  const char *after;   // units after main
  const char *message;
};

class MismatchTest : public DoTest, public ::testing::WithParamInterface<Mismatch> {};

// sub takes no parameters and sub2 takes one numeric parameter with a single occurrence; the cases
// that use this text break one of those facts at a time.
constexpr const char kDefined[] =
    "PROCEDURE sub\nEND-PROCEDURE\nPROCEDURE sub2 PARAMETERS a PIC 9(4)\nEND-PROCEDURE\n";

TEST_P(MismatchTest, IsReported) {
  compile_source(GetParam().before + with_unit(GetParam().main_body, GetParam().after));
  // The count is exact, so a mismatch noticed both at the DO and at the definition would fail the
  // test if it were reported twice.
  EXPECT_EQ(count(GetParam().message), 1) << messages;
  EXPECT_FALSE(aborted);
}

// The last two cases never define later, so their message can only come from comparing the second
// DO with the first. For RETURNING n and then arr, that is 1 occurrence against 5.
INSTANTIATE_TEST_SUITE_P(
    Lists, MismatchTest,
    ::testing::Values(
        // defined before the DO
        Mismatch{kDefined, "DO sub PARAMETERS n", "", "Parameter list mismatch"},
        Mismatch{kDefined, "DO sub2 PARAMETERS s", "", "Parameters not of correct type"},
        Mismatch{kDefined, "DO sub2 PARAMETERS arr", "", "Parameter has different field occurrence factor"},
        Mismatch{kDefined, "DO sub2", "", "Parameter list mismatch"},
        Mismatch{kDefined, "DO sub2 PARAMETERS n n", "", "Parameter list mismatch"},
        Mismatch{kDefined, "DO sub2 PARAMETERS arr + 1", "", "Invalid array parameter"},
        // before the definition
        Mismatch{"", "DO later PARAMETERS n i", "PROCEDURE later PARAMETERS c PIC 9\nEND-PROCEDURE\n",
                 "Parameter list mismatch"},
        Mismatch{"", "DO later PARAMETERS n", "PROCEDURE later PARAMETERS c PIC X\nEND-PROCEDURE\n",
                 "Parameters not of correct type"},
        Mismatch{"", "DO later PARAMETERS n\nDO later PARAMETERS s", "", "Parameters not of correct type"},
        Mismatch{"", "DO later RETURNING n\nDO later RETURNING arr", "",
                 "Parameter has different field occurrence factor"}));

TEST_F(DoTest, MatchingListsGiveNoDiagnostic) {
  // sub and sub2 are known when main is compiled, while later is checked only when its definition
  // arrives: s matches PIC X(3) by class in spite of the different length, and arr matches OCCURS
  // 5.
  compile_source(std::string(kDefined) +
                 with_unit("DO sub\nDO sub2 PARAMETERS n\nDO later PARAMETERS s arr RETURNING tot",
                           "PROCEDURE later PARAMETERS a PIC X(3) b PIC 9 OCCURS 5 RETURNING c PIC 9\n"
                           "END-PROCEDURE\n"));
  EXPECT_TRUE(clean()) << messages;
}

TEST_F(DoTest, ModesFlagsAndLibraryRoutines) {
  compile_source(
      with_unit("DO LOCAL scr SUB-SCREEN ONCE SAME find correct find\nDO scr SHOW\n"
                "DO scr SHOW find\nDO NEXT lib\nDO NEXT lib PREV\nDO scr SEARCH-MODE\n"
                "DO other INITIAL-MODE IS entry PARAMETERS 1",
                "SCREEN scr\nEND-SCREEN\nPROCEDURE lib\nEND-PROCEDURE\n"
                "SCREEN other PARAMETERS a PIC 9\nEND-SCREEN\n"));
  // Six of the seven statements compile to R::DO and are numbered 0 to 5 in source order. The
  // seventh has PARAMETERS, so it is a DO_PARAMS and is counted separately from 0.
  std::uint32_t d[7];
  for (int k = 0; k < 3; ++k) d[k] = find_op(detail(), R::DO, k);
  d[3] = find_op(detail(), R::DO, 3);
  d[4] = find_op(detail(), R::DO, 4);
  d[5] = find_op(detail(), R::DO, 5);
  d[6] = find_op(detail(), R::DO_PARAMS, 0);
  for (std::uint32_t op : d) ASSERT_NE(op, 0u) << messages;
  EXPECT_EQ(get(d[0], D::flags), DF::LOCAL | D::SUB_SCREEN | DF::ONCE | DF::SAME);
  // The second find adds nothing: a mode already on the list is not entered again.
  EXPECT_EQ(mode_names(d[0]), (std::vector<std::string>{"find", "correct"}));
  // SHOW alone sets the flag and also lists the mode ~-show. With find after it, the flag is gone
  // and only the list with both modes remains.
  EXPECT_EQ(get(d[1], D::flags), DF::SHOW);
  EXPECT_EQ(mode_names(d[1]), (std::vector<std::string>{"~-show"}));
  EXPECT_EQ(get(d[2], D::flags), 0u);
  EXPECT_EQ(mode_names(d[2]), (std::vector<std::string>{"~-show", "find"}));
  EXPECT_EQ(get(d[3], D::flags), DF::NEXT);
  EXPECT_EQ(get(unit("lib"), L::proc::lib_routine), 1u);
  EXPECT_EQ(head(L::header::lib_slot_count), 1u);  // DO NEXT twice numbers once
  // The message comes from the DO NEXT lib PREV. It is not an error, as the check at the end finds
  // no ERROR, and the operation is still emitted as d[4].
  EXPECT_EQ(count("Cannot pass screen modes to shared library routines"), 1) << messages;
  // SEARCH-MODE is one word in the source but expands to five entries in the mode list.
  EXPECT_EQ(mode_names(d[5]),
            (std::vector<std::string>{"find", "next", "prev", "next-scr", "prev-scr"}));
  std::uint32_t initial = get(d[6], D::initial_mode);
  ASSERT_NE(initial, 0u);
  EXPECT_EQ(std::string(table().text(get(get(initial, L::mode_list::mode), L::mode::name))), "entry");
  // The initial mode hangs on its own field and does not appear among the modes.
  EXPECT_EQ(get(d[6], D::modes), 0u);
  EXPECT_EQ(count("ERROR"), 0) << messages;
}

TEST_F(DoTest, BadClauses) {
  struct Case {
    const char *statement;
    const char *message;
  };
  const Case cases[] = {
      {"DO 5", "Screen name expected"},
      {"DO sub PARAMETERS 1 PARAMETERS 2", "Duplicate or incompatible clause"},
      {"DO sub INITIAL-MODE find INITIAL-MODE next", "Duplicate or incompatible clause"},
      {"DO sub INITIAL-MODE find SHOW", "Syntax error"},
      {"DO sub RETURNING 5", "Field name expected"},
      {"DO sub nosuchmode", "Mode not defined/known"},
  };
  // Each case is a source of its own with sub defined after main. The SET after the bad DO must be
  // the last operation, which shows that compiling went on with the next statement.
  for (const Case& c : cases) {
    compile_source(with_unit(std::string(c.statement) + "\nSET n = 1", "PROCEDURE sub\nEND-PROCEDURE\n"));
    EXPECT_EQ(count(c.message), 1) << c.statement << "\n" << messages;
    EXPECT_EQ(opcode(last(detail())), R::ASSIGN) << c.statement << "\n" << messages;
  }
}

TEST_F(DoTest, SameBeforeTheDefinitionMarksTheUnit) {
  // not defined at all, so that the mark is still there to be seen
  compile_source(with_unit("DO later SAME", ""));
  EXPECT_TRUE(get(unit("later"), L::proc::review_flags) & 0x4000u) << messages;
  // The same source without SAME leaves the bit clear, so the mark comes from the clause and not
  // from the forward reference.
  compile_source(with_unit("DO later", ""));
  EXPECT_FALSE(get(unit("later"), L::proc::review_flags) & 0x4000u) << messages;
}

TEST_F(DoTest, ExitValues) {
  compile("EXIT\nEXIT 5\nEXIT 0\nEXIT n + 1\nEXIT -1\nEXIT 9000000");
  EXPECT_EQ(count("ERROR"), 0) << messages;
  std::uint32_t e[6];
  for (int k = 0; k < 6; ++k) e[k] = find_op(detail(), R::EXIT, k);
  EXPECT_EQ(get(e[0], R::op_exit::value), 0u);
  EXPECT_EQ(get(e[1], R::op_exit::value), 5u);
  // EXIT alone already stores 0, so EXIT 0 cannot be stored as a plain number. It becomes an
  // expression instead: the operand has the expression bit set, and the bits under the mask are
  // the offset of a chain with one literal.
  std::uint32_t zero = get(e[2], R::op_exit::value);
  ASSERT_TRUE(zero & L::operand_expr_bit);
  std::uint32_t chain = zero & L::operand_value_mask;
  ASSERT_EQ(ops(chain), (std::vector<int>{L::op::LITERAL}));
  EXPECT_EQ(get(chain, L::op_literal::type), 0x2020u);
  EXPECT_EQ(L::get_raw(kor::op_at(get(chain, L::op_literal::value)), L::Field{0, 2}), 0u);
  // These are n + 1, -1 and 9000000. A plain value has to fit below the expression bit, which is
  // bit 23, so 8388607 is the largest; 9000000 is above that and -1 has a sign, so both go the way
  // of a real expression.
  for (int k = 3; k < 6; ++k) EXPECT_TRUE(get(e[k], R::op_exit::value) & L::operand_expr_bit) << k;
  // Six EXITs stand in a row and only the first can be reached. The other five are reported but
  // still emitted, which is why they can be read above.
  EXPECT_EQ(count("No path to statement"), 5) << messages;
}

TEST_F(DoTest, ExitWithDecimalsIsRefused) {
  compile("EXIT 1.5");
  EXPECT_EQ(count("Numeric value invalid or out of range"), 1) << messages;
}

TEST_F(DoTest, ReEnterWithoutAnEarlierAcceptIsReported) {
  compile("RE-ENTER\nRE-ENTER n OPTIONAL\nSET n = 1");
  EXPECT_EQ(count("No previous ACCEPT statement in screen"), 2) << messages;
  // A refused RE-ENTER leaves no operation, so only the SET is on the chain.
  EXPECT_EQ(ops(detail()), (std::vector<int>{R::ASSIGN}));
}

// With a field-entry finder: the resume point is the operation passed
// last before the entry on the open chains, outermost first.
class ReEnterTest : public DoTest {
 protected:
  // The finder is a global that may hold a lambda with references to locals of a finished test, so
  // it is cleared before the next test compiles.
  void TearDown() override {
    kor::find_accept = nullptr;
    DoTest::TearDown();
  }
};

TEST_F(ReEnterTest, ResumesAfterTheOperationBeforeTheEntry) {
  std::uint32_t target = 0;
  // levels[0] is the outermost open chain. Its second operation is read when the RE-ENTER asks for
  // it, by which time both SETs have been emitted.
  kor::find_accept = [&](std::uint32_t, std::uint32_t, bool) {
    // the second operation of the section: the entry to go back to
    std::uint32_t first = kor::emit.levels[0].first;
    target = L::get_raw(kor::op_at(first), L::op::next);
    return target;
  };
  // The entry is the second SET, so the operation passed last before it is the first SET, and both
  // RE-ENTERs must store that one. The first of them stands inside the WHILE body, so the search
  // has to look at the outer chain as well as the innermost.
  compile("SET n = 1\nSET n = 2\nWHILE i < 2\nRE-ENTER AUTOMATIC\nEND-WHILE\nRE-ENTER OPTIONAL\n");
  EXPECT_TRUE(clean()) << messages;
  std::uint32_t loop = find_op(detail(), R::LOOP);
  std::uint32_t inner = find_op(get(loop, R::op_loop::body), R::RE_ENTER);
  std::uint32_t outer = find_op(detail(), R::RE_ENTER);
  ASSERT_NE(inner, 0u);
  ASSERT_NE(outer, 0u);
  std::uint32_t first = find_op(detail(), R::ASSIGN);
  EXPECT_EQ(get(inner, R::op_re_enter::resume), first);
  // AUTOMATIC is stored as mode 2 and OPTIONAL as mode 1.
  EXPECT_EQ(get(inner, R::op_re_enter::mode), 2u);
  EXPECT_EQ(get(outer, R::op_re_enter::resume), first);
  EXPECT_EQ(get(outer, R::op_re_enter::mode), 1u);
  EXPECT_EQ(count("No path to statement"), 0) << messages;
}

TEST_F(ReEnterTest, AnEntryOnNoOpenChainIsAnInternalError) {
  // Offset 1 is not the start of an operation on an open chain, so the search for the one before
  // it runs out and the compile is aborted.
  kor::find_accept = [](std::uint32_t, std::uint32_t, bool) { return 1u; };
  compile("RE-ENTER\n");
  EXPECT_TRUE(aborted);
  EXPECT_EQ(count("Internal compiler error - re-enter"), 1) << messages;
}

TEST_F(ReEnterTest, NothingButAStatementWordMayFollow) {
  kor::find_accept = [](std::uint32_t, std::uint32_t, bool) { return kor::emit.levels[0].first; };
  compile("SET n = 1\nRE-ENTER OPTIONAL 5\nSET n = 2");
  EXPECT_EQ(count("Syntax error"), 1) << messages;
  // The RE-ENTER with the stray 5 leaves no operation, while the SETs on both sides of it are
  // compiled.
  EXPECT_EQ(ops(detail()), (std::vector<int>{R::ASSIGN, R::ASSIGN}));
}

TEST_F(DoTest, BackToDetailOutsideAfterIsReportedButEmitted) {
  compile_source("SCREEN main\nDETAIL\nBACK-TO-DETAIL\nAFTER\nBACK-TO-DETAIL\nEND-SCREEN\n");
  // Only the statement in DETAIL is reported; the chains below show that both sections still
  // receive their operation.
  EXPECT_EQ(count("Statement only valid in AFTER section of SCREEN/MENU"), 1) << messages;
  std::uint32_t p = unit("main");
  EXPECT_EQ(ops(get(p, L::proc::detail)), (std::vector<int>{R::BACK_TO_DETAIL}));
  EXPECT_EQ(ops(get(p, L::proc::after)), (std::vector<int>{R::BACK_TO_DETAIL}));
}

TEST_F(DoTest, StatementsBeforeAnyUnitAreRefused) {
  compile_source("SET n = 1\nIF n = 1\nEND-IF\nPROCEDURE main\nEND-PROCEDURE\n");
  // Three statements stand ahead of the first unit but the message comes once, and the PROCEDURE
  // after them is still compiled.
  EXPECT_EQ(count("No current SCREEN, MENU or PROCEDURE"), 1) << messages;
  EXPECT_NE(unit("main"), 0u);
}

}  // namespace
}  // namespace kor_test
