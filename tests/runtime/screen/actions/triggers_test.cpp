// Customisation triggers run against the recording stand-in: exit
// statuses counted or ignored, documents through their registered open
// command, field values passed as single arguments, the messages of a
// run text that cannot be used, and a 4GL program's answer becoming a
// field's default through its return file.
#include <fcntl.h>

#include "runtime/base/platform/registry.h"
#include "tests/runtime/screen/actions/actions_fixture.h"
#include "tests/support/run.h"

namespace {

using namespace actions_test;

// Builds a small form with plain, numeric, array and record fields, then runs customisation
// triggers against it. A test installs a trigger text through ready or custom, fires it with
// fire_load or a more direct call, and checks three things: the returned status, the argument
// vectors in runs() and the messages seen by said_has. The text that custom parses lives in lists,
// and top.customisation points into it, so both have to change together. The korvel tests at the
// end derive from this fixture and replace the recorder by a real compiled program.
struct Triggers : ActionsTest {
  uint32_t name = 0, qty = 0, cust = 0, cust_name = 0, code = 0;

  void SetUp() override {
    ActionsTest::SetUp();
    name = b.add_field("name", 30, 'A');
    qty = b.add_field("qty", exec_test::kNum, 'N');
    // The last argument gives code three elements. Later tests fill code[2] and expect code[0] and
    // code[4] to be refused, so a change here changes those cases as well.
    code = b.add_field("code", 10, 'A', 3);
    cust_name = b.add_field("cname", 20, 'A');
    cust = b.add_object("cust", 'I', 20);
    b.add_record_field(cust, cust_name, 0);
  }
  // A trigger for the screen's load with the run text and type.
  std::string load_trigger(const std::string& type, const std::string& run) {
    return "trigger\n{\ntrigger_point = screen_load\ntype = " + type + "\nrun = " + run + "\n}\n";
  }
  // Replaces the screen's customisation by the block's body.
  void custom(const std::string& body) {
    // The old list goes first and the pointer is set last: until find_custom_screen has run again,
    // top.customisation still refers to the list that was just released.
    kor::free_screen_custom({lists, path});
    kor::parse_custom_text({lists, path}, "/q/p.qvd", ("screen main\n{\n" + body + "}\n").c_str());
    top.customisation = reinterpret_cast<const unsigned char *>(kor::find_custom_screen(lists, "main"));
  }
  // Undoes the cast that custom made when it stored the list as bytes. Call it afresh after each
  // custom, because a pointer kept from before refers to the replaced list.
  kor::custom_list *list() {
    return reinterpret_cast<kor::custom_list *>(const_cast<unsigned char *>(top.customisation));
  }
  int fire_load() { return kor::run_custom_action(list(), kor::tp_screen_load, "main", nullptr, 0); }
};

TEST_F(Triggers, ExitStatusCountsOnlyWhereTheTypeSaysSo) {
  struct Case {
    const char *type;
    const char *env, *value;  // the stand-in's ending
    // The status fire_load must return. The same exit status 3 gives 0 under command and -1 under
    // command_with_status.
    int want;
  } cases[] = {
      {"command", "RECORDER_EXIT", "3", 0},
      {"command_with_status", "RECORDER_EXIT", "3", -1},
      {"command_with_status", "RECORDER_EXIT", "0", 0},
      {"unix_with_status", "RECORDER_SIGNAL", "9", -1},
      {"unix", "RECORDER_SIGNAL", "9", 0},
  };
  ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.env + "=" + c.value);
    custom(load_trigger(c.type, recorder() + " 'one'"));
    // The variable is set only around the firing, so that the started program inherits it. Left in
    // place, RECORDER_EXIT would still be there when the RECORDER_SIGNAL cases run.
    setenv(c.env, c.value, 1);
    EXPECT_EQ(fire_load(), c.want);
    unsetenv(c.env);
  }
  // The cases share one log, so five entries show that each program really ran, including those
  // whose bad ending was ignored.
  EXPECT_EQ(runs().size(), std::size(cases));
}

// Type korvel has no "_with_status" form here, yet a child ended by a signal must still give -1.
TEST_F(Triggers, AKorvelChildKilledBySignalFails) {
  use_korspl("standin-recorder");
  ready(load_trigger("korvel", "report"));
  setenv("RECORDER_SIGNAL", "9", 1);
  EXPECT_EQ(fire_load(), -1);
  unsetenv("RECORDER_SIGNAL");
  // An assertion and not an expectation, because runs()[0] below would be undefined on an empty
  // log.
  ASSERT_EQ(runs().size(), 1u);
  // korspl of the installation, then the program; no return file without a value.
  EXPECT_EQ(runs()[0], (std::vector<std::string>{own_install().path("bin/korspl"), "report"}));
  // The same trigger without the signal gives 0, so the -1 above came from the way the child ended
  // and not from the trigger text.
  EXPECT_EQ(fire_load(), 0);
}

TEST_F(Triggers, AProgramThatCannotStartFailsOnlyWithStatus) {
  ready(load_trigger("command", dir.file("missing")));
  // Under plain command the failed start is told to the user but the status stays 0; the second
  // half repeats it with the status counted.
  EXPECT_EQ(fire_load(), 0);
  EXPECT_TRUE(said_has("Can't execute '" + dir.file("missing") + "'")) << said();
  custom(load_trigger("command_with_status", dir.file("missing")));
  EXPECT_EQ(fire_load(), -1);
}

TEST_F(Triggers, ABatchFileRunsItsRegisteredOpenCommand) {
  // The lookup takes two steps: the extension leads to the class name batfile, and that class
  // holds the open command. The trigger names ".BAT", so the extension must match whatever its
  // case.
  ASSERT_EQ(kor::registry_set("HKEY_CLASSES_ROOT/.bat/", "batfile"), 1);
  ASSERT_EQ(kor::registry_set("HKEY_CLASSES_ROOT/batfile/Shell/Open/Command/",
                              (recorder() + " /c \"%1\" end").c_str()),
            1);
  ready(load_trigger("command", "/jobs/nightly.BAT name"));
  set_text(name, "Smith");
  EXPECT_EQ(fire_load(), 0);
  ASSERT_EQ(runs().size(), 1u);
  // The document replaces %1 and loses the quotes around it. The run text's own argument, the
  // field name, is dropped: "Smith" does not appear because the open command has no place for it.
  EXPECT_EQ(runs()[0], (std::vector<std::string>{recorder(), "/c", "/jobs/nightly.BAT", "end"}));
}

TEST_F(Triggers, AnExeUnderWindowsRunsDirectlyAndStaysACommand) {
  // The link gives the recorder a name ending in .exe, and the log then shows that name as the
  // first argument.
  std::filesystem::create_symlink(recorder(), dir.file("tool.exe"));
  ready(load_trigger("windows", dir.file("tool.exe") + " name"));
  set_text(name, "Smith");
  EXPECT_EQ(fire_load(), 0);
  kor::custom_node *n = kor::find_custom_trigger(list(), kor::tp_screen_load, "main", nullptr, 0);
  ASSERT_TRUE(n);
  // Masking with both flags checks two facts at once: the node counts as a command and does not
  // count as a document.
  EXPECT_EQ(n->flags & (kor::cf_command | kor::cf_document), kor::cf_command);
  // Fires once more with the flags as just checked; the second run must still get the field's
  // value as its argument.
  EXPECT_EQ(fire_load(), 0);
  ASSERT_EQ(runs().size(), 2u);
  EXPECT_EQ(runs()[1], (std::vector<std::string>{dir.file("tool.exe"), "Smith"}));
}

TEST_F(Triggers, FieldValuesArriveAsOneArgumentByteForByte) {
  // Each word takes another route to a value: a field name in the wrong case, a record field, two
  // kinds of quotes, an array element and a number. 'it''s' is two quoted pieces joined into
  // "its", not an escaped quote.
  ready(load_trigger("command_with_status",
                     recorder() + " NAME cust.cname \"two words\" 'it''s' code[2] qty"));
  // A shell would split this value at the blanks and the semicolon and try to run x. It has to
  // arrive as one unchanged argument.
  set_text(name, "a b; $(x) \"y\" %1 %*");
  set_text(cust_name, "Jones & Co");
  set_text(code, "second", 2);
  set_number(qty, 12.5);
  EXPECT_EQ(fire_load(), 0);
  ASSERT_EQ(runs().size(), 1u);
  // The number arrives edited and not as typed: 12.5 becomes 12.50 with blanks in front.
  EXPECT_EQ(runs()[0], (std::vector<std::string>{recorder(), "a b; $(x) \"y\" %1 %*",
                                                 "Jones & Co", "two words", "its", "second",
                                                 "        12.50"}));
}

TEST_F(Triggers, RunTextsThatCannotBeUsedAreReported) {
  struct Case {
    std::string type, run, message;
    int want;
  } cases[] = {
      {"command_with_status", recorder() + " xyz", "Unknown override field: xyz", -1},
      {"command", recorder() + " Cust.Nope", "Unknown override field: cust.nope", 0},
      {"command_with_status", recorder() + " code[4]", "Unknown override field: code[4]", -1},
      {"command_with_status", recorder() + " code[0]", "Unknown override field: code[0]", -1},
      {"windows_with_status", "/docs/plan.xyz", "Trigger command extension not known: .xyz", -1},
      {"windows", "/docs/plan.xyz", "Trigger command extension not known: .xyz", 0},
  };
  ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.run);
    custom(load_trigger(c.type, c.run));
    kor::reset_open_commands();
    // Without this a message left by the case before could satisfy said_has; the last two cases
    // expect the very same text.
    model_screen.boxes.clear();
    EXPECT_EQ(fire_load(), c.want);
    EXPECT_TRUE(said_has(c.message)) << said();
  }
  // A run text that cannot be used must stop the trigger before anything starts, even where the
  // status returned is 0.
  EXPECT_TRUE(runs().empty());
}

TEST_F(Triggers, AHundredAndOneWordsAreTooMany) {
  std::string words = recorder();
  // The loop adds 98 words to the program's own name, which makes 99 entries.
  for (int i = 1; i < 99; ++i) words += " 'w'";
  ready(load_trigger("command_with_status", words));
  EXPECT_EQ(fire_load(), 0);  // 99 entries and the closing null fit
  // Two more words make 101 entries, too many for the list. The size of 1 checked at the end is
  // the first run alone.
  words += " 'w' 'w'";
  custom(load_trigger("command_with_status", words));
  model_screen.boxes.clear();
  EXPECT_EQ(fire_load(), -1);
  EXPECT_TRUE(said_has("Parameter list too large for trigger")) << said();
  EXPECT_EQ(runs().size(), 1u);
}

TEST_F(Triggers, AnOptionTriggerIsFoundByItsLabel) {
  uint32_t rec = b.op_alloc(rc::option_record::size);
  b.set(rec, rc::option_record::title, literal("Print"));
  uint32_t op = b.add_op(detail, rc::OPTION);
  // The option reaches its label through this record, and the trigger's orig_text has to equal the
  // record's title for the two to meet.
  b.set(op, rc::op_option::record, rec);
  ready("trigger\n{\ntrigger_point = option\norig_text = Print\ntype = command_with_status\n"
        "run = " + recorder() + " 'opt'\n}\n");
  setenv("RECORDER_EXIT", "1", 1);
  EXPECT_EQ(kor::run_option_trigger(list(), op, kor::tp_option), -1);
  // RECORDER_EXIT is still 1 here, so the 0 can only mean that no program was run for this trigger
  // point.
  EXPECT_EQ(kor::run_option_trigger(list(), op, kor::tp_before_option), 0);  // none there
  unsetenv("RECORDER_EXIT");
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0], (std::vector<std::string>{recorder(), "opt"}));
}

// The program the korvel triggers run: it hands back its first parameter,
// or ABC.
const char *const kAnswer =
    "PROCEDURE main PARAMETERS p PIC X(20) RETURNING r PIC X(20)\n"
    "IF p = SPACES\nSET r = 'ABC'\nELSE\nSET r = p\nEND-IF\n"
    "END-PROCEDURE\n";

// Compiles kAnswer in the test's own directory and puts that directory in KORPATH, so that "run =
// answer" needs no path. A failed compile ends SetUp with a fatal assertion, and the test body is
// then not run.
struct KorvelTriggers : Triggers {
  void SetUp() override {
    Triggers::SetUp();
    put_env("KORPATH", dir.path());
    kor_test::RunOptions o;
    o.cwd = dir.path();
    o.env = {{"KORVEL", own_install().root()}, {"KORCMPINC", ""}};
    dir.write("answer.spl", kAnswer);
    kor_test::RunResult r = kor_test::run({"korcmp", "-l", "-n", "answer.spl"}, o);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }
};

TEST_F(KorvelTriggers, TheAnswerBecomesTheFieldsDefaultPaddedToItsWidth) {
  uint32_t op = accept(name, 4, 20);
  kor::model_window *w =
      ready("trigger\n{\nname = name\ntrigger_point = before_accept\ntype = korvel\nrun = answer\n}\n");
  // A symlink planted in the temporary directory is left alone.
  dir.write("victim", "keep");
  std::filesystem::create_symlink(dir.file("victim"), dir.file("tmp/planted"));
  kor::accept_desc d = decode(op);
  kor::display_accept_field(d, false, kor::kNoExtraAttributes, kor::AV_BEFORE, false);
  // accept took row 4 and column 20 counted from 1, while the model's objects count from 0, hence
  // 3 and 19.
  kor::display_object *o = at(w, kor::OBJ_FIELD, 3, 19);
  ASSERT_TRUE(o);
  // The program returns 20 characters but the field is 30 wide, so "ABC" is followed by 27 blanks.
  EXPECT_EQ(*static_cast<const std::string *>(o->control), "ABC" + std::string(27, ' '));
  // The customisation text has only a trigger block, yet an accept node for the field must now
  // exist, holding the answer as its default.
  kor::custom_node *n = kor::find_custom_node(list(), kor::ck_accept, "name", nullptr, 0, 0, 0);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->default_value, "ABC" + std::string(27, ' '));
  EXPECT_FALSE(n->flags & kor::cf_default_name);
  // No return file is left; the planted link and its target are untouched.
  EXPECT_EQ(temp_files(), std::vector<std::string>{"planted"});
  EXPECT_EQ(kor_test::read_file(dir.file("victim")), "keep");
}

TEST_F(KorvelTriggers, TheCurrentValueTravelsAlongAndAnAfterAcceptAnswerIsOneShot) {
  uint32_t op = accept(name, 4, 20);
  ready("accept\n{\nname = name\n}\n"
        "trigger\n{\nname = name\ntrigger_point = after_accept\ntype = korvel\nrun = answer\n}\n");
  // Thirty characters for the field and one for the closing null; the 30 passed below is the width
  // without it.
  char value[31] = "Smith";
  kor::accept_desc d = decode(op);
  EXPECT_EQ(kor::run_field_trigger(list(), d, kor::tp_after_accept, value, 30), 0);
  // The value was handed to the program, which returns a parameter that is not blank. The answer
  // is written back over the buffer, padded with 25 blanks.
  EXPECT_EQ(std::string(value), "Smith" + std::string(25, ' '));
  kor::custom_node *n = kor::find_custom_node(list(), kor::ck_accept, "name", nullptr, 0, 0, 0);
  ASSERT_TRUE(n);
  // For after_accept the answer is kept in one_shot, not in default_value as for before_accept.
  EXPECT_EQ(n->one_shot, "Smith" + std::string(25, ' '));
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(KorvelTriggers, AnAddedDisplayItemShowsItsProgramsAnswer) {
  kor::model_window *w = ready(
      "display\n{\nadd = true\ncoordinate = 3,4\n}\n"
      "trigger\n{\ntrigger_point = display\ntype = korvel\ncoordinate = 3,4\nrun = answer\n}\n");
  kor::custom_display_added(kor::output_custom_list(), kor::PASS_DATA);
  // Coordinate 3,4 in the text is row 2 and column 3 in the model. The trigger is tied to the
  // added item by having the same coordinate.
  EXPECT_EQ(text_of(at(w, kor::OBJ_TEXT, 2, 3)), "ABC");
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(KorvelTriggers, AFailingChildLeavesTheValueAndNoFile) {
  uint32_t op = accept(name, 4, 20);
  // No program named nosuch was compiled into the directory, so the child has nothing to run.
  ready("trigger\n{\nname = name\ntrigger_point = before_accept\ntype = korvel\nrun = nosuch\n}\n");
  char value[31] = "old";
  kor::accept_desc d = decode(op);
  EXPECT_EQ(kor::run_field_trigger(list(), d, kor::tp_before_accept, value, 30), -1);
  // Still "old" without padding: on failure the buffer is not written at all.
  EXPECT_EQ(std::string(value), "old");
  EXPECT_TRUE(temp_files().empty());
}

}  // namespace
