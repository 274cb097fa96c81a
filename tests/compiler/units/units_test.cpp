// Program units: the order of the unit list, the initial unit, the header
// clauses and what they store, the sections and the checks at the end of
// a unit and of the program.
#include <string>
#include <vector>

#include "compiler/units/units.h"
#include "runtime/base/verbs.h"
#include "runtime/optab/writer_layout.h"
#include "tests/compiler/units/unit_fixture.h"

namespace {

using kor_test::at_end;
using kor_test::at_line;
using kor_test::contains;
namespace L = kor::optab;
namespace P = kor::optab::proc;

// Most tests compile a short source and compare the complete diagnostic text, so an extra message
// fails as surely as a lacking one. They then read the table header, the unit records and the
// operation chains that the compile left behind. Two tests call find_proc directly, and these must
// first reset the areas and reserve the table header themselves.
class Units : public kor_test::UnitTest {};

// find_proc on its own: headers (define) and references, as DO makes them.
TEST_F(Units, ListOrderOfDefinitionsAndReferences) {
  // Without debug, a new definition goes behind the earlier definitions but ahead of units so far
  // only referenced: b defined, c referenced, a defined gives b, a, c. References made before the
  // first definition keep their place in front. With debug the list is sorted by name, whatever
  // the order of the calls.
  struct Step {
    const char *name;
    bool define;
  };
  struct Case {
    bool debug;
    std::vector<Step> steps;
    std::vector<std::string> order;
  } cases[] = {
      {false, {{"b", true}, {"c", false}, {"a", true}}, {"b", "a", "c"}},
      {false, {{"c", false}, {"b", true}, {"a", true}}, {"c", "b", "a"}},
      {true, {{"b", true}, {"c", false}, {"a", true}}, {"a", "b", "c"}},
      {true, {{"c", false}, {"b", true}, {"a", true}}, {"a", "b", "c"}},
      // A unit referenced after the first definition and defined later
      // moves up behind the definitions before it.
      {false, {{"b", true}, {"c", false}, {"d", false}, {"d", true}}, {"b", "d", "c"}},
      {false, {{"x", false}, {"y", false}, {"y", true}}, {"x", "y"}},
  };
  for (const Case& c : cases) {
    kor::reset_areas();
    // The header takes its space first, so that the unit records come after it, as they do in a
    // full compile.
    kor::op_alloc(L::header::size);
    kor::compiler_options.debug = c.debug;
    for (const Step& s : c.steps) {
      std::uint32_t p = kor::find_proc(s.name, s.define);
      // A unit's kind is stored by the caller and not by find_proc, so the test stores one here
      // for each definition, as a parsed unit header would.
      if (s.define) L::put(kor::op_at(p), P::proc_flags, P::SCREEN);
    }
    EXPECT_EQ(unit_names(), c.order) << c.steps.size() << (c.debug ? " sorted" : "");
  }
}

// A reference creates the record at once, and asking for the same name again returns it. Numbers
// follow creation: c is 0 although it is only referenced, and b is 1.
TEST_F(Units, RecordsAreNumberedAsCreatedAndReferencesMarked) {
  kor::reset_areas();
  kor::op_alloc(L::header::size);
  std::uint32_t c = kor::find_proc("c", false);
  std::uint32_t b = kor::find_proc("b", true);
  EXPECT_EQ(kor::find_proc("c", false), c);
  EXPECT_EQ(kor::find_proc("B", true) == b, false);  // names are kept as given
  // The three records are c, b and B, since the second call for c made none.
  EXPECT_EQ(head(L::header::proc_count), 3u);
  EXPECT_EQ(L::get_raw(kor::op_at(c), P::unit_number), 0u);
  EXPECT_EQ(L::get_raw(kor::op_at(b), P::unit_number), 1u);
  EXPECT_EQ(L::get_raw(kor::op_at(c), P::review_flags), P::referenced);
  EXPECT_EQ(L::get_raw(kor::op_at(b), P::review_flags), 0u);
  // A unit that has only been referenced already exists in this sense. Whether it was defined is a
  // separate question, settled at the end of the program.
  EXPECT_TRUE(kor::proc_exists("c"));
  EXPECT_FALSE(kor::proc_exists("d"));
  // Names compare on their first 30 characters.
  std::string long_name(30, 'q');
  std::uint32_t q = kor::find_proc(long_name + "first", true);
  // The two names differ only after their thirty equal characters, so the second call must find
  // the first record.
  EXPECT_EQ(kor::find_proc(long_name + "second", true), q);
}

// Debug changes the order of the list but not the unit numbers: c is third in the sorted list and
// still has number 3, as it was the fourth unit created.
TEST_F(Units, DefinitionOrderWithAndWithoutDebug) {
  const std::string src = "SCREEN b\nSCREEN a\nPROCEDURE main\nMENU c\n";
  compile(src);
  EXPECT_EQ(unit_names(), (std::vector<std::string>{"b", "a", "main", "c"}));
  compile(src, true);
  EXPECT_EQ(unit_names(), (std::vector<std::string>{"a", "b", "c", "main"}));
  EXPECT_EQ(field("b", P::unit_number), 0u);
  EXPECT_EQ(field("c", P::unit_number), 3u);
  EXPECT_EQ(field("b", P::proc_flags), 1u);
  EXPECT_EQ(field("c", P::proc_flags), 2u);
  // The kind is a value and not a set of bits: 1 is a screen, 2 a menu and 3 a procedure, so 3
  // does not mean both of the others.
  EXPECT_EQ(field("main", P::proc_flags), 3u);
}

// DO c makes the record before its header is seen. The header then fills that same record and
// moves it behind b and a, while its number stays 1.
TEST_F(Units, UnitsCalledByDoBeforeTheirDefinition) {
  const std::string src = "PROCEDURE main\nDO c\nSCREEN b\nPAUSE\nSCREEN a\nPAUSE\nSCREEN c\n";
  // Only b and a are reported: c is called by DO, and main is where the program starts.
  EXPECT_EQ(compile(src), at_end("INFO  Routine declared but not referenced - 'b'") +
                              at_end("INFO  Routine declared but not referenced - 'a'"));
  EXPECT_EQ(unit_names(), (std::vector<std::string>{"main", "b", "a", "c"}));
  EXPECT_EQ(field("c", P::unit_number), 1u);  // numbered when DO made it
  EXPECT_EQ(field("c", P::review_flags) & P::referenced, P::referenced);
  compile(src, true);
  EXPECT_EQ(unit_names(), (std::vector<std::string>{"a", "b", "c", "main"}));
  // A unit that is only called is not defined.
  EXPECT_EQ(compile("PROCEDURE main\nDO helper\n"),
            at_end("ERROR  Screen/Procedure not defined - 'helper'"));
  // A unit that is called but never defined counts as an error and not as a remark, so the flag
  // must be set too.
  EXPECT_EQ(kor::diag.error_flag, -1);
}

// The initial unit is never reported as unreferenced, and neither are library-init, an API unit or
// an exported unit. In the first case main wins although x comes first, so x itself is reported.
TEST_F(Units, InitialUnitIsMainElseTheFirst) {
  struct Case {
    const char *source;
    const char *initial;
    std::vector<std::string> not_referenced;
  } cases[] = {
      {"PROCEDURE x\nPROCEDURE main\nPROCEDURE y\n", "main", {"x", "y"}},
      {"SCREEN x\nMENU y\n", "x", {"y"}},
      {"PROCEDURE main\nPROCEDURE library-init\n", "main", {}},
      {"PROCEDURE main\nAPI service\n", "main", {}},
      {"PROCEDURE main\nPROCEDURE helper EXPORT\n", "main", {}},
  };
  for (const Case& c : cases) {
    std::string out = compile(c.source);
    // The header holds the offset of the unit's record, not its number or its place in the list.
    EXPECT_EQ(head(L::header::initial_proc), unit(c.initial)) << c.source;
    std::string expected;
    for (const std::string& n : c.not_referenced)
      expected += at_end("INFO  Routine declared but not referenced - '" + n + "'");
    EXPECT_EQ(out, expected) << c.source;
  }
}

// The value is the procedure kind 3 with the bit 0x0004 added, so code that compares the whole
// field with 3 would miss an API unit.
TEST_F(Units, ApiUnitIsAProcedureWithTheApiBit) {
  compile("API service\nEND-API\n");
  EXPECT_EQ(field("service", P::proc_flags), 0x0007u);
}

TEST_F(Units, HeaderErrors) {
  struct Case {
    const char *source;
    // The full expected output, in the order it is given. REVIEW bogus yields two messages,
    // because the word is first missed as OCCURS and then tried as a clause of its own.
    std::string messages;
  } cases[] = {
      {"", at_end("ERROR  No SCREEN, PROCEDURE or MENU defined")},
      {"PROCEDURE a\nPROCEDURE a\n", at_line(2, "ERROR  Name already defined - 'a'")},
      {"PAUSE\nPAUSE\nPROCEDURE main\n",
       at_line(1, "ERROR  No current SCREEN, MENU or PROCEDURE - 'pause'")},
      {"PROCEDURE 12\n", at_line(1, "ERROR  Invalid screen name - '12'")},
      {"PROCEDURE \"x\"\n", at_line(1, "ERROR  Invalid screen name - 'x'")},
      {"PROCEDURE a%b!\n", at_line(1, "ERROR  Invalid screen name - 'a%b!'")},
      {"PROCEDURE p PROMPTS @ 1,1\n", at_line(1, "ERROR  Invalid clause - 'prompts'")},
      {"PROCEDURE p bogus\n", at_line(1, "ERROR  Invalid clause - 'bogus'")},
      {"SCREEN s WINDOW WINDOW\n", at_line(1, "ERROR  Duplicate or incompatible clause - 'window'")},
      {"SCREEN s LEAVE-PARENT-SCREEN WINDOW\n",
       at_line(1, "ERROR  Duplicate or incompatible clause - 'window'")},
      {"SCREEN s WINDOW @ 1,1 @ 2,2\n",
       at_line(1, "ERROR  Row/Column is invalid or out of range - '@'")},
      {"SCREEN s WINDOW @ 0,1 TO @ 5,5\n",
       at_line(1, "ERROR  Row/Column is invalid or out of range - '0'")},
      {"SCREEN s TITLE 3\n", at_line(1, "ERROR  Alphanumeric expression required - '3'")},
      {"SCREEN s TITLE \"a\" TITLE \"b\"\n",
       at_line(1, "ERROR  Duplicate or incompatible clause - 'title'")},
      {"SCREEN s COLOUR 4\n", at_line(1, "ERROR  Not a valid color")},
      {"SCREEN s COLOUR red ON red\n", at_line(1, "ERROR  Foreground/Background colors are the same")},
      {"SCREEN s REVIEW OCCURS 1\n", at_line(1, "ERROR  Numeric value invalid or out of range - '1'")},
      {"SCREEN s REVIEW OCCURS x\n", at_line(1, "ERROR  Numeric-literal expected - 'x'")},
      {"SCREEN s REVIEW bogus\n",
       at_line(1, "ERROR  REVIEW/DATA-GRID requires OCCURS factor") +
           at_line(1, "ERROR  Invalid clause - 'bogus'")},
      {"SCREEN s REVIEW OCCURS 3 BY 6\n",
       at_line(1, "ERROR  Numeric value invalid or out of range - '6'")},
      {"SCREEN s WHEN 1 = 1\nPAUSE\n", at_line(1, "ERROR  Primary object required for screen - '1'")},
      {"SCREEN s PRIMARY cust\n", at_line(1, "ERROR  Object not defined in dictionary - 'cust'")},
      {"SCREEN s PRIMARY 'cust'\n", at_line(1, "ERROR  Object name expected - 'cust'")},
      {"SCREEN s NO-OVERRIDE\n", at_line(1, "ERROR  Clause must follow EXPORT")},
      {"SCREEN s EXPORT NO-OVERRIDE CAN-OVERRIDE\n",
       at_line(1, "ERROR  Duplicate or incompatible clause - 'can-override'")},
      {"SCREEN s FORM-ENTRY SEQUENTIAL-ENTRY\n",
       at_line(1, "ERROR  Duplicate or incompatible clause - 'sequential-entry'")},
      {"SCREEN s NO-OK-CANCEL POSITION-ON-OK\n",
       at_line(1, "ERROR  Duplicate or incompatible clause - 'position-on-ok'")},
      {"SCREEN s REVIEW-FROM-END START-ON-CURRENT-RECORD\nPAUSE\n",
       at_line(1, "ERROR  Duplicate or incompatible clause - 'start-on-current-record'") +
           at_line(2, "WARNING  REVIEW options on non-REVIEW screen")},
      {"SCREEN s HELP x\n", at_line(1, "ERROR  Syntax error - 'x'")},
      {"SCREEN s HELP KEY 3\n", at_line(1, "ERROR  Alpha-literal expected - '3'")},
      {"MENU m SELECT a FROM b\n", at_line(1, "ERROR  Invalid clause - 'select'")},
      {"MENU m FIND-FOR-CURRENCY WINDOW\n", at_line(1, "ERROR  Invalid clause - 'find-for-currency'")},
      {"PROCEDURE p BUTTON-SIZE 3 TREE-MENU\n",
       at_line(1, "ERROR  Invalid clause - 'button-size'") +
           at_line(1, "ERROR  Invalid clause - 'tree-menu'")},
      {"PROCEDURE p\nBEFORE\nPAUSE\n", at_line(2, "ERROR  Duplicate or incompatible clause - 'before'")},
      {"SCREEN s\nDETAIL\nPAUSE\nDETAIL\nPAUSE\n",
       at_line(4, "ERROR  Duplicate or incompatible clause - 'detail'")},
  };
  // Most of these sources hold one unit, which is then the initial one, so no remark about
  // unreferenced units mixes with the messages.
  for (const Case& c : cases) EXPECT_EQ(compile(c.source), c.messages) << c.source;
}

TEST_F(Units, WarningsOfTheHeader) {
  struct Case {
    const char *source;
    std::string messages;
  } cases[] = {
      {"SCREEN s HELP KEY IS 'k'\n", at_line(1, "WARNING  Obsolete clause - 'help'")},
      {"PROCEDURE main COLOUR red\nPROCEDURE p COLOUR red TITLE 'x'\nPROCEDURE q WINDOW COLOUR red\n",
       at_line(3, "WARNING  COLOR requires WINDOW to be specified") +
           at_line(3, "WARNING  TITLE requires WINDOW to be specified")},
      {"SCREEN s REVIEW-FROM-START\nPAUSE\n", at_line(2, "WARNING  REVIEW options on non-REVIEW screen")},
  };
  for (const Case& c : cases) {
    std::string out = compile(c.source);
    // The units are otherwise unused: drop those lines.
    std::string kept;
    // Each message starts with a newline, so the search begins one character later to find the
    // start of the next message. A kept line takes its leading newline along, which lets the
    // result match the expected text exactly. Empty output skips the loop.
    for (std::size_t at = 0; at < out.size();) {
      std::size_t next = out.find('\n', at + 1);
      std::string line = out.substr(at, next == std::string::npos ? std::string::npos : next - at);
      if (!contains(line, "not referenced")) kept += line;
      at = next == std::string::npos ? out.size() : next;
    }
    EXPECT_EQ(kept, c.messages) << c.source;
  }
}

// One field of a unit's record after its header.
struct Stored {
  L::Field field;
  std::uint32_t value;
};

// Window corners may come in either order: 20,70 TO 5,10 is stored as top 5, left 10, bottom 20,
// right 70. A bare WINDOW means 1,1 to 24,80, and position -1 puts 255 in both bottom and right.
// COLOUR with a single colour sets the background, while with ON the first colour is the
// foreground.
TEST_F(Units, ClausesStoreTheirValues) {
  constexpr std::uint32_t red = 64512, white = 65535;
  struct Case {
    const char *header;
    // A flags field is compared as a whole, including the bits for the kind of unit, so a clause
    // that sets one bit too many fails as well.
    std::vector<Stored> fields;
  } cases[] = {
      {"SCREEN s WINDOW @ 20,70 TO @ 5,10",
       {{P::window_top, 5}, {P::window_left, 10}, {P::window_bottom, 20}, {P::window_right, 70}}},
      {"SCREEN s WINDOW @ 2,3 TO @ 10,40 RELATIVE TO @ 4,5",
       {{P::window_top, 2}, {P::window_left, 3}, {P::window_bottom, 10}, {P::window_right, 40},
        {P::origin_row, 4}, {P::origin_col, 5}}},
      {"SCREEN s WINDOW",
       {{P::window_top, 1}, {P::window_left, 1}, {P::window_bottom, 24}, {P::window_right, 80}}},
      {"PROCEDURE s WINDOW WINDOW-POSITION -1",
       {{P::window_bottom, 255}, {P::window_right, 255}}},
      {"PROCEDURE s WINDOW WINDOW-POSITION IS 3",
       {{P::window_bottom, 24}, {P::window_right, 80}, {P::window_position, 3}}},
      {"SCREEN s COLOUR red", {{P::foreground, 0}, {P::background, red}}},
      {"SCREEN s COLOR red ON white", {{P::foreground, red}, {P::background, white}}},
      {"SCREEN s PROMPTS @ 3,4", {{P::prompts_row, 3}, {P::prompts_col, 4}}},
      {"MENU m BUTTON-SIZE IS 12 TREE-VIEW ALWAYS-ADD STOP-EXIT-ALL-KEY",
       {{P::button_size, 12}, {P::proc_flags, 0x0002 | 0x0008 | 0x4000 | 0x0040}}},
      {"SCREEN s FIND-FOR-CURRENCY PROMPT-SEARCH NO-PROMPT-FOR-SEARCH STAY-IN-CORRECT "
       "START-ON-CURRENT-RECORD LEAVE-PARENT-SCREEN",
       {{P::proc_flags, 0x0001 | 0x1000 | 0x0800 | 0x0400 | 0x2000 | 0x0020 | 0x0010}}},
      {"SCREEN s REVIEW-BOTTOM-TO-TOP REVIEW-FROM-CURRENT NO-REVIEW-SEPARATORS",
       {{P::review_flags, 0x0002 | 0x0008 | 0x0060}}},
      {"SCREEN s NO-REVIEW-COLUMN-SEPARATORS REVIEW-FROM-END", {{P::review_flags, 0x0044}}},
      {"SCREEN s NO-OK-CANCEL FORM-ENTRY", {{P::entry_flags, 0x0005}}},
      {"SCREEN s POSITION-ON-OK SEQUENTIAL-ENTRY", {{P::entry_flags, 0x000A}}},
      {"PROCEDURE p EXPORT CAN-OVERRIDE", {{P::entry_flags, 0x00A0}, {P::lib_routine, 1}}},
      {"PROCEDURE p", {{P::review_lines, 1}, {P::review_flags, 0}, {P::title, 0}}},
  };
  for (const Case& c : cases) {
    compile(std::string(c.header) + "\n");
    std::string name = c.header;
    // The name is the second word of the header: SCREEN s WINDOW is cut to s WINDOW and then to s.
    // When nothing follows the name, the search for a space finds none and the rest is kept whole.
    name = name.substr(name.find(' ') + 1);
    name = name.substr(0, name.find(' '));
    for (const Stored& s : c.fields)
      EXPECT_EQ(field(name, s.field), s.value) << c.header << " @" << s.field.at;
  }
}

// COLOUR written after DATA-GRID fills the colours of the review area, not those of the window.
TEST_F(Units, ReviewAndDataGridFactors) {
  compile("SCREEN s DATA-GRID OCCURS 6 BY 4 COLOUR red ON white\n");
  EXPECT_EQ(field("s", P::review_flags), 0x0081u);
  EXPECT_EQ(field("s", P::review_rows), 6u);
  EXPECT_EQ(field("s", P::review_lines), 4u);
  EXPECT_EQ(field("s", P::review_foreground), 64512u);
  EXPECT_EQ(field("s", P::review_background), 65535u);
  // Without a primary object the review screen is refused; the warning on
  // its size comes first, while no error has been counted.
  EXPECT_EQ(compile("SCREEN s REVIEW OCCURS 13 BY 2\nPAUSE\n"),
            at_line(1, "WARNING  Review area may exceed window") +
                at_line(1, "ERROR  Primary object required for screen - '2'"));
  // The factors are stored although the screen is refused. They are also what sets off the
  // warning: 13 entries of 2 lines need 26 lines, more than the 24 rows of a full window.
  EXPECT_EQ(field("s", P::review_rows), 13u);
  EXPECT_EQ(field("s", P::review_lines), 2u);
}

TEST_F(Units, TitleLiteralBecomesADisplayTextItem) {
  compile("SCREEN main WINDOW TITLE IS \"Customers\"\n");
  std::uint32_t title = field("main", P::title);
  // Zero means that there is no title, and no chain can be read from it, so the test stops here.
  ASSERT_NE(title, 0u);
  EXPECT_EQ(ops(title), (std::vector<int>{87}));
  int item = static_cast<int>(L::get_raw(kor::op_at(title), L::op_text::item));
  EXPECT_EQ(item, 29);  // after the 28 texts of the standard modes
  const unsigned char *e = kor::text_item_entry(item);
  EXPECT_EQ(e[0], 'D');
  // The second byte is the length of the text, nine for Customers.
  EXPECT_EQ(e[1], 9);
  EXPECT_EQ(text(L::get_raw(e, L::text_item::text)), "Customers");
}

// Two numberings run side by side: the routine number in the unit counts from 1 and the index in
// the export entry from 0, so a has 1 and 0, and b has 2 and 1. Units without EXPORT use up
// neither.
TEST_F(Units, ExportMakesAnEntryAndARoutineNumber) {
  compile("PROCEDURE main\nPROCEDURE a EXPORT\nPROCEDURE b EXPORT NO-OVERRIDE\n");
  EXPECT_EQ(head(L::header::version), 6u);
  EXPECT_EQ(head(L::header::lib_slot_count), 2u);
  EXPECT_EQ(field("a", P::lib_routine), 1u);
  EXPECT_EQ(field("b", P::lib_routine), 2u);
  // The newest entry is at the head, numbered by the entries before it.
  std::uint32_t e = head(L::header::export_list);
  ASSERT_NE(e, 0u);
  EXPECT_EQ(L::get_raw(kor::op_at(e), L::export_entry::proc), unit("b"));
  EXPECT_EQ(L::get_raw(kor::op_at(e), L::export_entry::index), 1u);
  std::uint32_t second = L::get_raw(kor::op_at(e), L::export_entry::next);
  EXPECT_EQ(L::get_raw(kor::op_at(second), L::export_entry::proc), unit("a"));
  EXPECT_EQ(L::get_raw(kor::op_at(second), L::export_entry::index), 0u);
}

// The version in the table header rises with the clauses used. It starts afresh with each compile,
// as the fall from 7 to 3 shows.
TEST_F(Units, FeatureLevelsRaisedByClauses) {
  compile("PROCEDURE main WINDOW-POSITION 2\n");
  EXPECT_EQ(head(L::header::version), 7u);
  compile("PROCEDURE main WINDOW @ 1,1 TO @ 10,10\n");
  EXPECT_EQ(head(L::header::version), 3u);
  // A coordinate with decimals stays an expression where the screen is checked.
  compile("SCREEN main PROMPTS @ 2.5,1\n");
  EXPECT_EQ(head(L::header::version), 7u);
  // The marker bit says that the field refers to an expression and not to a plain row number, so a
  // reader must test it before using the value.
  EXPECT_NE(field("main", P::prompts_row) & L::operand_expr_bit, 0u);
  // WINDOW does not take this way out: its corners must be whole numbers, and 2.5 is an error.
  EXPECT_EQ(compile("SCREEN main WINDOW @ 2.5,1 TO @ 5,5\n"),
            at_line(1, "ERROR  Numeric value invalid or out of range - '2.5'"));
}

// Row and column are checked separately, so a point that misses on both gives two warnings, the
// row first.
TEST_F(Units, PromptsOutsideTheWindowWarn) {
  EXPECT_EQ(compile("SCREEN main WINDOW @ 5,10 TO @ 20,70 PROMPTS @ 4,71\n"),
            at_line(1, "WARNING  Row/Column is invalid or out of range - '4'") +
                at_line(1, "WARNING  Row/Column is invalid or out of range - '71'"));
  EXPECT_EQ(compile("SCREEN main WINDOW @ 5,10 TO @ 20,70 PROMPTS @ 21,9\n"),
            at_line(1, "WARNING  Row/Column is invalid or out of range - '21'") +
                at_line(1, "WARNING  Row/Column is invalid or out of range - '9'"));
  // The edges belong to the window: row 5 is its top line and column 70 its last column.
  EXPECT_EQ(compile("SCREEN main WINDOW @ 5,10 TO @ 20,70 PROMPTS @ 5,70\n"), "");
}

// Opcode 73 is PAUSE. The sections hold one, two and three of them, so an operation put into the
// wrong chain changes a count.
TEST_F(Units, SectionsGoToTheirChains) {
  compile("SCREEN main\nBEFORE\nPAUSE\nDETAIL\nPAUSE\nPAUSE\nAFTER\nPAUSE\nPAUSE\nPAUSE\nEND-SCREEN\n");
  EXPECT_EQ(ops(field("main", P::before)), (std::vector<int>{73}));
  EXPECT_EQ(ops(field("main", P::detail)), (std::vector<int>{73, 73}));
  EXPECT_EQ(ops(field("main", P::after)), (std::vector<int>{73, 73, 73}));
  // A statement word starts the DETAIL; END is optional.
  compile("PROCEDURE main\nPAUSE\nSCREEN s\nAFTER\nPAUSE\n");
  // The header SCREEN s closes main without any END word, and the PAUSE after it goes to s.
  EXPECT_EQ(ops(field("main", P::detail)), (std::vector<int>{73}));
  // A section that the source does not have is stored as 0.
  EXPECT_EQ(field("main", P::before), 0u);
  EXPECT_EQ(ops(field("s", P::after)), (std::vector<int>{73}));
}

// With debug on, an operation 81 stands before each statement. The section gets one as well, even
// though the source never writes DETAIL, which is why the chain starts with two of them.
// END-PROCEDURE adds none.
TEST_F(Units, DebugStatementHeadersLinkTheBody) {
  compile("PROCEDURE main\nPAUSE\nPAUSE\nEND-PROCEDURE\n", true);
  std::uint32_t detail = field("main", P::detail);
  EXPECT_EQ(ops(detail), (std::vector<int>{81, 81, 73, 81, 73}));
  // Headers: the section word DETAIL, then each PAUSE, linked both ways.
  L::Table t = table();
  std::vector<std::uint32_t> headers;
  // This follows the links of the operations themselves, where 0 ends the chain, and picks out the
  // headers. Their own links, checked below, skip the operations in between.
  for (std::uint32_t op = detail; op; op = t.op(op).get(L::op::next))
    if (t.op(op).get(L::op::opcode) == 81) headers.push_back(op);
  // The checks below index up to the third header, so a shorter list has to stop the test.
  ASSERT_EQ(headers.size(), 3u);
  auto verb = [&](std::uint32_t h) {
    std::uint32_t code = t.op(h).get(L::stmt_header::verb);
    // The header does not hold the verb code itself but the offset of a four-byte record that
    // does, hence the second read.
    return L::get_raw(t.rec(code, 4).bytes(), L::Field{0, 4});
  };
  EXPECT_EQ(verb(headers[0]), kor::find_verb("detail"));
  EXPECT_EQ(verb(headers[1]), kor::find_verb("pause"));
  EXPECT_EQ(t.op(headers[0]).get(L::stmt_header::next_header), headers[1]);
  EXPECT_EQ(t.op(headers[2]).get(L::stmt_header::prev_header), headers[1]);
  // The last header ends the list with 0, like the operation chain.
  EXPECT_EQ(t.op(headers[2]).get(L::stmt_header::next_header), 0u);
}

TEST_F(Units, StatementsOutsideABodyAreRefused) {
  // After END-SCREEN the body is closed: the statement is refused and the
  // text up to the next unit word is skipped.
  EXPECT_EQ(compile("SCREEN main\nPAUSE\nEND-SCREEN\nPAUSE\nPAUSE\nPROCEDURE p\nPAUSE\n"),
            at_line(4, "ERROR  No current SCREEN, MENU or PROCEDURE - 'pause'"));
  EXPECT_EQ(ops(field("main", P::detail)), (std::vector<int>{73}));
  // Compiling picks up again at the next unit word, so an error between units does not cost the
  // unit that follows.
  EXPECT_EQ(ops(field("p", P::detail)), (std::vector<int>{73}));
}

TEST_F(Units, BreakOutsideALoop) {
  EXPECT_EQ(compile("PROCEDURE main\nBREAK\nPAUSE\nCONTINUE\n"),
            at_line(2, "ERROR  Not in a looping section of code - 'break'") +
                at_line(3, "WARNING  No path to statement") +
                at_line(4, "ERROR  Not in a looping section of code - 'continue'"));
  // The refused statements still leave their operations in the chain, 20 for BREAK and 21 for
  // CONTINUE, with the PAUSE between them.
  EXPECT_EQ(ops(field("main", P::detail)), (std::vector<int>{20, 73, 21}));
  EXPECT_EQ(compile("PROCEDURE main\nCONTINUE-ENTRY\n"),
            at_line(2, "ERROR  Not in a looping section of code - 'continue-entry'"));
  EXPECT_EQ(ops(field("main", P::detail)), (std::vector<int>{72}));
}

// A stray end word leaves no operation and does not close the body, so the PAUSE after it is
// compiled as usual. END-OPTION in a menu is only a warning, while END-IF is an error.
TEST_F(Units, StrayWordsInsideABody) {
  EXPECT_EQ(compile("PROCEDURE main\nEND-IF\nPAUSE\n"),
            at_line(2, "ERROR  Incorrect nesting of conditional statements - 'end-if'"));
  EXPECT_EQ(ops(field("main", P::detail)), (std::vector<int>{73}));
  EXPECT_EQ(compile("MENU main\nEND-OPTION\nPAUSE\n"),
            at_line(2, "WARNING  END-OPTION ignored in MENU"));
  EXPECT_EQ(ops(field("main", P::detail)), (std::vector<int>{73}));
  // Another unit's end word does not end this one.
  EXPECT_EQ(compile("SCREEN main\nEND-PROCEDURE\nPAUSE\nEND-SCREEN\n"),
            at_line(2, "ERROR  Incorrect nesting of conditional statements - 'end-procedure'"));
  // The PAUSE comes after the wrong end word and is still in the chain, so main stayed open until
  // END-SCREEN.
  EXPECT_EQ(ops(field("main", P::detail)), (std::vector<int>{73}));
}

// The whole of x = 1 + 2 gives a single message that names its first word, and compiling goes on
// at PAUSE.
TEST_F(Units, ARunOfBadStatementsIsSkippedToTheNextStatementWord) {
  EXPECT_EQ(compile("PROCEDURE main\nPAUSE\nx = 1 + 2\nPAUSE\n"),
            at_line(3, "ERROR  Statement is invalid or not known - 'x'"));
  EXPECT_EQ(ops(field("main", P::detail)), (std::vector<int>{73, 73}));
  // In the header the same words are a clause that is not known.
  EXPECT_EQ(compile("PROCEDURE main\nx = 1 + 2\nPAUSE\n"),
            at_line(2, "ERROR  Invalid clause - 'x'"));
  EXPECT_EQ(ops(field("main", P::detail)), (std::vector<int>{73}));
}

}  // namespace
