// Procedure entry: the screen frame and its window geometry, the review
// area check, modes and the display-only run, parameters from the
// command line and from a DO, RETURNING values back into the caller,
// library slots, and runaway recursion.
#include "exec_fixture.h"
#include "runtime/base/services/plain.h"
#include "runtime/interp/frames/procedure.h"

namespace exec_test {

namespace {

namespace pr = ot::proc;

// Built-in function 1 reports where the top screen frame stands.
struct Seen {
  // Zero-based position and size of the window the top frame stands in. All four are -1 when there
  // is no top frame or it has no window.
  int row, column, height, width;
  uint32_t frame_flags;
  int row_offset, column_offset;
  // Length of the frame chain, so 1 means a single unit is active and 2 means one unit called
  // another.
  size_t depth;
};
// Stands in for the built-in functions. A unit's own statements call it, so each entry in seen is
// both a snapshot of the screen frame and proof that the body ran that far.
struct Probe : kor::ExecServices {
  std::vector<Seen> seen;
  void call_builtin(int code, int) override {
    kor::ScreenFrame *top = kor::screen_top();
    size_t depth = 0;
    // Counts by following the previous links from the top frame down to the null that ends the
    // chain.
    for (kor::ScreenFrame *f = top; f; f = f->previous) ++depth;
    const kor::screen_window *w = top ? top->window : nullptr;
    seen.push_back({w ? w->row : -1, w ? w->column : -1, w ? w->height : -1, w ? w->width : -1,
                    top ? top->flags : 0, top ? top->row_offset : 0, top ? top->column_offset : 0,
                    depth});
    // The calling statement is an assignment and needs a value on the stack. Pushing the code
    // makes x equal 1 after a probe.
    kor::push_number(code);
  }
};

// Base for the procedure tests. A test builds its units and statement chains first, calls load()
// once, and then enters units by their offsets.
class Procedure : public ExecTest {
 protected:
  void SetUp() override {
    // The base set-up runs first; the probe is then installed over whatever services it left in
    // place.
    ExecTest::SetUp();
    kor::set_exec_services(&probe);
    entry = b.add_mode("entry", 0x4002);
    x = b.add_field("x", kNum, 'N');
  }
  // A unit with the entry mode; body is its DETAIL chain.
  uint32_t unit(const std::string& name, int kind = pr::PROCEDURE) {
    // A unit made here has a mode list, so its DETAIL statements run. The display-only test calls
    // add_proc directly to leave the list out.
    uint32_t p = b.add_proc(name, kind);
    b.add_unit_mode(p, entry);
    return p;
  }
  // SET x = probe() into chain.
  void probe_into(Chain& chain) {
    // The value expression is a chain of its own. The assignment holds that chain's first
    // operation, so v must be filled before add_assign reads v.first.
    Chain v;
    uint32_t call = b.add_op(v, rc::CALL_BUILTIN);
    b.set(call, ot::op_call::code, 1);
    b.add_assign(chain, x, v.first);
  }
  // Stores two opposite corners as one-based screen coordinates, in the order given. Nothing is
  // sorted or checked here, so a test can store reversed or impossible corners and see what
  // procedure entry makes of them.
  void corners(uint32_t p, int r1, int c1, int r2, int c2) {
    b.set(p, pr::window_top, uint32_t(r1));
    b.set(p, pr::window_left, uint32_t(c1));
    b.set(p, pr::window_bottom, uint32_t(r2));
    b.set(p, pr::window_right, uint32_t(c2));
  }
  // Enters a unit as the outermost call. args and rets are offsets of argument and returning
  // lists, with 0 for none. A fatal end comes back in Ended instead of stopping the test program.
  Ended enter(uint32_t p, uint32_t args = 0, uint32_t rets = 0) {
    return run([&] { kor::do_procedure(p, 0, 0, 0, args, rets, nullptr); });
  }

  Probe probe;
  uint32_t entry = 0, x = 0;
};

// One row of the geometry table: the corners as declared, and either the window expected from them
// or the error text.
struct Geometry {
  const char *what;
  // One-based and inclusive, in either order.
  int r1, c1, r2, c2;
  int origin_row, origin_col;  // 0: none
  // Zero-based origin and size in cells. The error cases leave these at 0, and the loop skips them
  // before any comparison.
  int row, column, height, width;
  // True when the window reaches the screen's last row. That row is then left out of height and
  // marked by SF_EXTRA_ROW instead.
  bool extra_row;
  const char *error;  // nullptr: the window is made
};

// Builds one unit per case, loads them together, then enters them one after another and compares
// what the probe saw with the table.
TEST_F(Procedure, WindowGeometryFromTheCorners) {
  // Corners 5,10 and 10,40 give row 5-1=4, column 10-1=9, height 10-5+1=6 and width 40-10+1=31.
  // Rows 20 to 24 would be 5 high, but the last one becomes the extra row, leaving 4. With origin
  // 3,4 the corner 2,2 lands on zero-based row 2+3-2=3 and column 2+4-2=4. With origin row 22 the
  // bottom is 5+22-1=26, past row 24.
  const Geometry cases[] = {
      {"corners in order", 5, 10, 10, 40, 0, 0, 4, 9, 6, 31, false, nullptr},
      {"corners reversed", 10, 40, 5, 10, 0, 0, 4, 9, 6, 31, false, nullptr},
      {"down to the last row", 20, 1, 24, 80, 0, 0, 19, 0, 4, 80, true, nullptr},
      {"relative to an origin", 2, 2, 5, 10, 3, 4, 3, 4, 4, 9, false, nullptr},
      {"below the screen", 20, 1, 25, 80, 0, 0, 0, 0, 0, 0, false, "Window falls outside screen bounds"},
      {"right of the screen", 1, 1, 24, 81, 0, 0, 0, 0, 0, 0, false, "Window falls outside screen bounds"},
      {"origin pushing it out", 2, 2, 5, 10, 22, 1, 0, 0, 0, 0, false, "Window falls outside screen bounds"},
      {"column 0", 5, 0, 10, 40, 0, 0, 0, 0, 0, 0, false, "Invalid coordinates for window"},
  };
  std::vector<uint32_t> units;
  for (const Geometry& g : cases) {
    // The running count gives the units distinct names: w0, w1 and so on.
    uint32_t p = unit("w" + std::to_string(units.size()));
    corners(p, g.r1, g.c1, g.r2, g.c2);
    // An origin is stored just for the cases that have one; the other units keep the fields as
    // add_proc left them.
    if (g.origin_row) {
      b.set(p, pr::origin_row, uint32_t(g.origin_row));
      b.set(p, pr::origin_col, uint32_t(g.origin_col));
    }
    Chain body;
    probe_into(body);
    b.set(p, pr::detail, body.first);
    units.push_back(p);
  }
  // Loaded once, after the last unit is built, so the offsets collected in units all refer to the
  // same table.
  load();
  for (size_t k = 0; k < units.size(); ++k) {
    const Geometry& g = cases[k];
    // Cleared per case, so the size check below counts this entry's probes alone.
    probe.seen.clear();
    services.screen.calls.clear();
    Ended e = enter(units[k]);
    // Holds on both paths: the frame is gone after a normal return and after a fatal end.
    EXPECT_EQ(kor::screen_top(), nullptr) << g.what;
    if (g.error) {
      EXPECT_TRUE(e.ended) << g.what;
      EXPECT_NE(last_shown().find(g.error), std::string::npos) << g.what << ": " << last_shown();
      // A bad window is found before the body starts, so the probe must not have been called.
      EXPECT_TRUE(probe.seen.empty()) << g.what;
      continue;
    }
    // The probe record is read below, so a run that ended early has to stop the test here rather
    // than index an empty vector.
    ASSERT_FALSE(e.ended) << g.what << ": " << last_shown();
    ASSERT_EQ(probe.seen.size(), 1u) << g.what;
    const Seen& s = probe.seen[0];
    EXPECT_EQ(s.row, g.row) << g.what;
    EXPECT_EQ(s.column, g.column) << g.what;
    EXPECT_EQ(s.height, g.height) << g.what;
    EXPECT_EQ(s.width, g.width) << g.what;
    EXPECT_EQ((s.frame_flags & kor::SF_EXTRA_ROW) != 0, g.extra_row) << g.what;
    // The offset is the origin made zero-based: origin row 3 gives offset 2, and no origin gives
    // 0.
    EXPECT_EQ(s.row_offset, g.origin_row ? g.origin_row - 1 : 0) << g.what;
    EXPECT_EQ(number(x), 1) << g.what;
  }
  // Every window made was freed again.
  auto *root = static_cast<kor::cell_window *>(services.screen.state().root_window);
  // Checked with ASSERT because the next line reads through the pointer.
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->children.empty());
}

// The probe runs three times: in main before the DO, inside sub, and in main after sub has
// returned. The entries of seen follow that order.
TEST_F(Procedure, FirstUnitGetsTheDefaultWindowAndACalledOneReusesIt) {
  uint32_t main = unit("main"), sub = unit("sub");
  Chain body, sub_body;
  probe_into(body);
  uint32_t op = b.add_op(body, rc::DO);
  b.set(op, rc::op_do::proc, sub);
  probe_into(body);
  probe_into(sub_body);
  b.set(main, pr::detail, body.first);
  b.set(sub, pr::detail, sub_body.first);
  load();
  ASSERT_FALSE(enter(main).ended) << last_shown();
  ASSERT_EQ(probe.seen.size(), 3u);
  // No corners were set, so the first unit gets the whole 24 by 80 screen: 23 rows of window plus
  // the extra row.
  EXPECT_EQ(probe.seen[0].height, 23);
  EXPECT_EQ(probe.seen[0].width, 80);
  EXPECT_EQ(probe.seen[0].row, 0);
  EXPECT_TRUE(probe.seen[0].frame_flags & kor::SF_EXTRA_ROW);
  EXPECT_EQ(probe.seen[0].depth, 1u);
  EXPECT_EQ(probe.seen[1].depth, 2u);  // the called unit, in the same window
  EXPECT_EQ(probe.seen[1].height, 23);
  EXPECT_TRUE(probe.seen[1].frame_flags & kor::SF_EXTRA_ROW);  // inherited
  // Back in main, sub's frame has been taken off the chain.
  EXPECT_EQ(probe.seen[2].depth, 1u);
  // Entries are counted per unit number. One run enters main once and sub once, however many
  // probes they make.
  EXPECT_EQ(frame.screen_stats[b.get(main, pr::unit_number)].entries, 1u);
  EXPECT_EQ(frame.screen_stats[b.get(sub, pr::unit_number)].entries, 1u);
  EXPECT_EQ(kor::screen_top(), nullptr);
}

// A screen that can make no window, or show none.
struct FailingScreen : kor_test::RecordingScreen {
  // Chooses which step fails. When true no window is made; when false a window is made but showing
  // it fails.
  bool no_window = false;
  kor::screen_window *new_window(kor::screen_window *parent, uint32_t flags, int height, int width,
                                 int row, int column) override {
    if (no_window) return nullptr;
    return RecordingScreen::new_window(parent, flags, height, width, row, column);
  }
  // Fails on every call, so with this screen a window that could be made never becomes active.
  int show_window(kor::screen_window *, const char *) override { return -1; }
};

// Covers three failures with different reports: a unit's own window that can't be made, the first
// unit's default window that can't be made, and a window that is made but can't be shown.
TEST_F(Procedure, WindowsThatCantBeMadeOrShownEndTheRun) {
  uint32_t own = unit("own"), first = unit("first");
  // Corners give this unit a window of its own. The other unit has none and takes the default
  // window, which leads to a different message.
  corners(own, 2, 2, 5, 10);
  load();
  FailingScreen failing;
  // The former screen is kept, because the failing one is a local and must be taken out before it
  // goes out of scope.
  kor::ScreenServices *old = kor::set_screen(&failing);
  failing.no_window = true;
  Ended e = enter(own);
  std::vector<std::string> shown = failing.calls_of("display_message");
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(shown, std::vector<std::string>{"display_message|Can't define new window - aborting"});
  e = enter(first);
  shown = failing.calls_of("display_message");
  EXPECT_TRUE(e.ended);
  // Without a window the report stands in the error log only.
  EXPECT_NE(error_log().find("Can't allocate initial window ("), std::string::npos) << error_log();
  failing.no_window = false;
  e = enter(own);
  EXPECT_TRUE(e.ended);
  // The failing screen's record still holds the messages of the earlier runs, so the last one is
  // the one to look at.
  EXPECT_EQ(failing.calls_of("display_message").back(), "display_message|Can't activate new window - aborting");
  // Puts the fixture's screen back while the local one still exists.
  kor::set_screen(old);
  EXPECT_EQ(kor::screen_top(), nullptr);
}

TEST_F(Procedure, ReviewAreaMustFitTheWindow) {
  // The first unit's window is 23 rows with one extra review row allowed:
  // first row 5 and 9 entries of 2 lines fit (5 + 18 < 24), 10 do not.
  uint32_t fits = unit("fits"), too_large = unit("too_large");
  // Two units that differ in the entry count alone. Ten entries need 5 + 10 * 2 = 25, which is not
  // below 24.
  for (auto [p, rows] : {std::pair{fits, 9u}, std::pair{too_large, 10u}}) {
    b.set(p, pr::review_flags, pr::review);
    b.set(p, pr::review_rows, rows);
    b.set(p, pr::review_lines, 2);
    b.set(p, pr::review_start_row, 5);
    Chain body;
    probe_into(body);
    b.set(p, pr::detail, body.first);
  }
  load();
  EXPECT_FALSE(enter(fits).ended) << last_shown();
  Ended e = enter(too_large);
  EXPECT_TRUE(e.ended);
  EXPECT_NE(last_shown().find("Review area too large for window"), std::string::npos);
  // One probe over both runs: the unit that fits ran its body, and the other ended before reaching
  // it.
  EXPECT_EQ(probe.seen.size(), 1u);
}

// EXIT leaves the unit without ending the run, and its value is found in exit_status() afterwards.
// A unit that leaves without EXIT gives 0.
TEST_F(Procedure, ExitStatusOfTheUnitBecomesTheProcessStatus) {
  uint32_t main = unit("main"), none = unit("none");
  Chain body;
  b.set(b.add_op(body, rc::EXIT), rc::op_exit::value, 7);
  probe_into(body);  // not reached
  b.set(main, pr::detail, body.first);
  load();
  // A stale value, to show that entering a unit replaces the status instead of keeping it.
  kor::exit_status() = 3;
  EXPECT_FALSE(enter(main).ended);
  EXPECT_EQ(kor::exit_status(), 7);
  EXPECT_TRUE(probe.seen.empty());
  EXPECT_FALSE(enter(none).ended);
  // The 7 from the run before must not carry over into a unit that has no EXIT.
  EXPECT_EQ(kor::exit_status(), 0);
}

TEST_F(Procedure, UnitWithoutModesIsOnlyDisplayed) {
  // A statement services double that records the display-only run.
  struct Shown : kor::BlockRunner {
    std::vector<std::string> calls;
    void refresh_screen(kor::op_bytes, int flag) override { calls.push_back("refresh " + std::to_string(flag)); }
    // The list's offset decides what is recorded: 0 means there was nothing to display.
    void display_op_list(kor::op_bytes, kor::op_bytes list) override {
      calls.push_back(list ? "display list" : "display none");
    }
  } shown;
  // Made without unit(), since that helper would add the entry mode.
  uint32_t main = b.add_proc("main", pr::PROCEDURE);  // no mode list
  Chain body;
  probe_into(body);
  // The same chain hangs on both detail and after, yet one list display is expected below,
  // following the refresh.
  b.set(main, pr::detail, body.first);
  b.set(main, pr::after, body.first);
  load();
  kor::set_screen_statements(&shown);
  EXPECT_FALSE(enter(main).ended);
  EXPECT_TRUE(probe.seen.empty());  // its statements do not run
  EXPECT_EQ(shown.calls, (std::vector<std::string>{"refresh 1", "display list"}));
  // Showing it needs the screen runtime.
  kor::set_screen_statements(&runner);
  EXPECT_TRUE(enter(main).ended);
  EXPECT_EQ(last_shown(), "Internal error - can't run REFRESH yet (refresh_screen)");
}

// Entering these kinds reaches the fixture's runner, which ends the run naming the routine it
// lacks. The frame made for the entry must be gone all the same.
TEST_F(Procedure, ScreensAndMenusNeedTheScreenRuntime) {
  uint32_t screen = unit("scr", pr::SCREEN), menu = unit("men", pr::MENU);
  load();
  EXPECT_TRUE(enter(screen).ended);
  EXPECT_EQ(last_shown(), "Internal error - can't run SCREEN yet (run_screen)");
  EXPECT_TRUE(enter(menu).ended);
  EXPECT_EQ(last_shown(), "Internal error - can't run MENU yet (display_menu_screen)");
  EXPECT_EQ(kor::screen_top(), nullptr);
}

class Parameters : public Procedure {
 protected:
  // A first unit with PARAMETERS n (numeric), s (alpha 5), t (time).
  void command_line_unit() {
    // Fills the members used by the command line tests. Has to be called before load().
    main = unit("main");
    n = b.add_local_field(main, "n", kNum, 'N');
    s = b.add_local_field(main, "s", 5, 'A');
    t = b.add_local_field(main, "t", 0x2100, 'T');
    // The order of these calls is the order in which the command line words are handed out.
    for (uint32_t f : {n, s, t}) b.add_param(main, f);
    // The body copies the parameters into program fields.
    Chain body, v1, v2, v3;
    // Program fields outlive the call, so the tests can read from them what the unit received in
    // its own fields.
    gn = b.add_field("gn", kNum, 'N');
    gs = b.add_field("gs", 5, 'A');
    gt = b.add_field("gt", 0x2100, 'T');
    b.add_field_push(v1, n);
    b.add_assign(body, gn, v1.first);
    b.add_field_push(v2, s);
    b.add_assign(body, gs, v2.first);
    b.add_field_push(v3, t);
    b.add_assign(body, gt, v3.first);
    b.set(main, pr::detail, body.first);
  }
  // The DO tests declare a local main that hides this member; those tests do not use
  // command_line_unit().
  uint32_t main = 0, n = 0, s = 0, t = 0, gn = 0, gs = 0, gt = 0;
};

TEST_F(Parameters, CommandLineParametersByTheirFieldsLetters) {
  command_line_unit();
  load();
  // The first word is the program's name and is not a parameter. The alpha value is cut to its 5
  // characters, the time becomes 3600 + 30 = 3630 seconds, and the fourth value has no field and
  // is ignored.
  frame.params = {"prog", "12.5", "abcdefg", "01:00:30", "extra"};
  EXPECT_FALSE(enter(main).ended) << last_shown();
  EXPECT_DOUBLE_EQ(number(gn), 12.5);
  EXPECT_EQ(text(gs), "abcde");
  EXPECT_EQ(number(gt), 3630);
  // Text that doesn't convert is no error: the number and the time become 0, and the empty word
  // becomes five blanks.
  frame.params = {"prog", "letters", "", "not a time"};
  EXPECT_FALSE(enter(main).ended) << last_shown();
  EXPECT_EQ(number(gn), 0);
  EXPECT_EQ(text(gs), "     ");
  EXPECT_EQ(number(gt), 0);
}

TEST_F(Parameters, TooFewCommandLineParametersEndTheRun) {
  command_line_unit();
  load();
  // Two values for three parameters, as the program's name does not count.
  frame.params = {"prog", "1", "a"};
  Ended e = enter(main);
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code, -1);
  EXPECT_NE(last_shown().find("***  MISCELLANEOUS ERROR  ***"), std::string::npos);
  EXPECT_NE(last_shown().find("Insufficient number of parameters passed to program"), std::string::npos);
  EXPECT_EQ(kor::screen_top(), nullptr);
}

// Sends a value, a whole array and an expression into sub, and takes back a number and the array.
// Arrays travel as copies in both directions.
TEST_F(Parameters, DoPassesArgumentsAndTakesTheReturnedValues) {
  // sub PARAMETERS a, arr[3], w RETURNING c, arr: c = a + w * 10; arr[2] = 99
  uint32_t main = unit("main"), sub = unit("sub");
  uint32_t a = b.add_local_field(sub, "a", kNum, 'N');
  uint32_t arr = b.add_local_field(sub, "arr", kNum, 'N', 3);
  uint32_t w = b.add_local_field(sub, "w", 0x2000 | (4 << 5), 'N');
  uint32_t c = b.add_local_field(sub, "c", kNum, 'N');
  b.add_param(sub, a);
  b.add_param(sub, arr);
  b.add_param(sub, w);
  // The true puts the field on the RETURNING list. arr stands on both lists, so it comes in with
  // the caller's values and goes back with the change.
  b.add_param(sub, c, true);
  b.add_param(sub, arr, true);
  Chain sub_body, v1, v2, two;
  // The operations are in postfix order: a, w, 10, MUL, ADD. With a = 4 and w = 5 that is 4 + 5 *
  // 10 = 54.
  b.add_field_push(v1, a);
  b.add_field_push(v1, w);
  b.add_number(v1, 10);
  b.add_op(v1, rc::MUL);
  b.add_op(v1, rc::ADD);
  b.add_assign(sub_body, c, v1.first);
  b.add_number(v2, 99);
  b.add_number(two, 2);
  // The last argument is the subscript's own chain, here the constant 2.
  b.add_assign(sub_body, arr, v2.first, two.first);
  b.set(sub, pr::detail, sub_body.first);
  // main: DO sub PARAMETERS x, garr, x + 1 RETURNING result, gback
  uint32_t garr = b.add_field("garr", kNum, 'N', 3), gback = b.add_field("gback", kNum, 'N', 3);
  uint32_t result = b.add_field("result", kNum, 'N');
  Chain body, arg1, arg2, arg3;
  b.add_field_push(arg1, x);
  b.add_field_push(arg2, garr);
  b.add_field_push(arg3, x);
  b.add_number(arg3, 1);
  b.add_op(arg3, rc::ADD);
  uint32_t op = b.add_op(body, rc::DO_PARAMS);
  b.set(op, rc::op_do::proc, sub);
  // add_list_entry needs a record field to hold the head of the list it builds. Offset 0 gathers
  // the arguments and offset 3 the returning targets; both heads are then copied into the DO
  // operation.
  uint32_t holder = b.op_alloc(8);  // the list heads, as fields of a scratch record
  b.add_list_entry(holder, ot::Field{0, 3}, rc::arg_entry::size, arg1.first);
  b.add_list_entry(holder, ot::Field{0, 3}, rc::arg_entry::size, arg2.first);
  b.add_list_entry(holder, ot::Field{0, 3}, rc::arg_entry::size, arg3.first);
  // Targets pair with sub's RETURNING fields by position: result takes c, and gback takes arr.
  b.add_list_entry(holder, ot::Field{3, 3}, rc::ret_entry::size, result);
  b.add_list_entry(holder, ot::Field{3, 3}, rc::ret_entry::size, gback);
  b.set(op, rc::op_do::args, b.get(holder, ot::Field{0, 3}));
  b.set(op, rc::op_do::rets, b.get(holder, ot::Field{3, 3}));
  b.set(main, pr::detail, body.first);
  load();
  set_number(x, 4);
  // Subscripts start at 1, so garr becomes 10, 20, 30.
  for (int e = 1; e <= 3; ++e) set_number(garr, 10 * e, e);
  ASSERT_FALSE(enter(main).ended) << last_shown();
  EXPECT_EQ(number(result), 4 + 5 * 10);
  EXPECT_EQ(number(gback, 1), 10);
  // The element sub changed in its own copy; its neighbours come back as they were passed in.
  EXPECT_EQ(number(gback, 2), 99);
  EXPECT_EQ(number(gback, 3), 30);
  EXPECT_EQ(number(garr, 2), 20);  // the caller's own array is untouched
}

// Two callers of the same unit, which returns 5. The first names the array alone and ends with an
// error; the second names element 3 and gets the value there.
TEST_F(Parameters, ASingleValueIntoAnArrayTargetNeedsASubscript) {
  uint32_t main = unit("main"), sub = unit("sub");
  uint32_t c = b.add_local_field(sub, "c", kNum, 'N');
  b.add_param(sub, c, true);
  Chain sub_body, v;
  b.add_number(v, 5);
  b.add_assign(sub_body, c, v.first);
  b.set(sub, pr::detail, sub_body.first);
  uint32_t garr = b.add_field("garr", kNum, 'N', 3);
  Chain body;
  uint32_t op = b.add_op(body, rc::DO_PARAMS);
  b.set(op, rc::op_do::proc, sub);
  uint32_t holder = b.op_alloc(8);
  // The returned offset can serve as the list head because this is the list's first entry.
  uint32_t ret = b.add_list_entry(holder, ot::Field{0, 3}, rc::ret_entry::size, garr);
  b.set(op, rc::op_do::rets, ret);
  b.set(main, pr::detail, body.first);
  // The same with a subscript 3.
  Chain body2, three;
  b.add_number(three, 3);
  uint32_t op2 = b.add_op(body2, rc::DO_PARAMS);
  b.set(op2, rc::op_do::proc, sub);
  // Uses the second head field, so this entry starts a list of its own instead of joining the
  // first caller's.
  uint32_t ret2 = b.add_list_entry(holder, ot::Field{3, 3}, rc::ret_entry::size, garr);
  // The subscript is stored as a chain to evaluate, not as a number.
  b.set(ret2, rc::ret_entry::subscript, three.first);
  b.set(op2, rc::op_do::rets, ret2);
  uint32_t main2 = unit("main2");
  b.set(main2, pr::detail, body2.first);
  load();
  Ended e = enter(main);
  EXPECT_TRUE(e.ended);
  EXPECT_NE(last_shown().find("Internal error 2 in return_params"), std::string::npos);
  EXPECT_FALSE(enter(main2).ended) << last_shown();
  EXPECT_EQ(number(garr, 3), 5);
  // Element 1 stays 0, so the value went to the subscripted element and was not spread over the
  // array.
  EXPECT_EQ(number(garr, 1), 0);
}

// main does nothing but DO itself, so the nesting has no end of its own. Entry has to stop it with
// a fatal error before the test process runs out of stack.
TEST_F(Procedure, RunawayRecursionEndsWithAClearError) {
  uint32_t main = unit("main");
  Chain body;
  b.set(b.add_op(body, rc::DO), rc::op_do::proc, main);
  b.set(main, pr::detail, body.first);
  load();
  Ended e = enter(main);
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(last_shown(), "Internal operations stack overflow - aborting");
  // However deep the nesting went, no frame stays on the chain.
  EXPECT_EQ(kor::screen_top(), nullptr);
}

// The slot checks come in a fixed order, and each case passes the checks before the one it fails:
// slot 0, then a slot above the count, then a missing slot table.
TEST_F(Procedure, LibrarySlotsAreCheckedBeforeUse) {
  // Declarations of routines of a library: slot 0, a slot past the count,
  // and a table whose slot table is missing.
  b.version(6);
  uint32_t zero = b.add_proc("zero", pr::EXTERNAL);
  uint32_t past = b.add_proc("past", pr::EXTERNAL);
  uint32_t fine = b.add_proc("fine", pr::EXTERNAL);
  // The single call of this kind, so the count of routines is 1 and this declaration has a valid
  // slot. zero gets none and keeps slot 0.
  b.add_lib_routine(fine);
  load();
  // Patched in the loaded bytes, because the builder hands out valid slots.
  frame.own_ops[past + pr::lib_routine.at + 1] = 2;  // slot 2 of 1
  // The table is made again over the patched bytes with the same lengths, and the field cache is
  // dropped so that it is built afresh from them.
  frame.table = ot::Table(frame.own_ops.data(), frame.table.ops_length(), frame.table.data_length());
  frame.field_cache.reset();
  struct Case {
    uint32_t proc;
    const char *message;
  };
  // With no slots loaded, the declaration with a valid slot gets as far as the third check.
  frame.lib_slots.clear();
  for (Case c : {Case{zero, "Internal error 1 in do_external_procedure"},
                 Case{past, "Internal error 2 in do_external_procedure"},
                 Case{fine, "Internal error 3 in do_external_procedure"}}) {
    Ended e = run([&] { kor::do_procedure(c.proc, 0, 0, 0, 0, 0, nullptr); });
    EXPECT_TRUE(e.ended) << c.message;
    EXPECT_NE(last_shown().find(c.message), std::string::npos) << last_shown();
  }
}

}  // namespace

}  // namespace exec_test
