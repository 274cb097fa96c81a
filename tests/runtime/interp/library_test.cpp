// Component libraries: loaded along KORPATH from a start element, reused
// once loaded, library-init run on first load; parameter lists checked
// against the caller's declaration.
#include "loader_fixture.h"

#include "runtime/interp/run/prog_exit.h"
#include "runtime/interp/run/run_hooks.h"

namespace loader_test {

namespace {

// Exercises loading a component library for a calling program and comparing the parameter lists of
// both sides. Tests write table images to scratch directories, load the caller into frame, then
// call load_library with link_ and read the outcome from current_program. A successful load leaves
// the library as the current program, so a test goes back to the caller with set_program before it
// loads again. A recorder takes the place of the procedure hook and fills procedures_run, which
// shows what a load ran.
std::vector<uint32_t> procedures_run;
// A plain function, because the hook is a bare function pointer and cannot carry state; hence the
// list at namespace scope.
void record_procedure(uint32_t proc) { procedures_run.push_back(proc); }

class Library : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    procedures_run.clear();
    // The hook outlives the test, so the old one is kept for TearDown; otherwise later tests would
    // still call the recorder.
    saved_ = kor::run_hooks().do_procedure;
    kor::run_hooks().do_procedure = record_procedure;
  }
  void TearDown() override {
    kor::run_hooks().do_procedure = saved_;
    kor::free_run_programs();
    LoaderTest::TearDown();
  }
  // The calling program: a LINK to "lib" and a routine declared by a DO.
  void load_caller(kor_test::OptabBuilder b) {
    // link_ belongs to the table built here, so it is valid only with this caller loaded.
    link_ = b.add_link("lib");
    put("caller.op6", b.image());
    ASSERT_EQ(load("caller").result, 0);
  }
  // A library whose routine "r" takes a numeric field and returns an alpha one.
  static kor_test::OptabBuilder library(uint32_t stamp, bool with_init) {
    kor_test::OptabBuilder b;
    b.stamp(stamp);
    // r goes in first, which makes it the table's first_proc; ParameterListsAreChecked finds the
    // callee that way.
    uint32_t r = b.add_proc("r", ot::proc::PROCEDURE);
    b.add_param(r, b.add_local_field(r, "n", 0x20A0, 'N'));
    b.add_param(r, b.add_local_field(r, "s", 10, 'A'), true);
    b.add_export(r);
    if (with_init) b.add_proc("library-init", ot::proc::PROCEDURE);
    return b;
  }
  uint32_t link_ = 0;
  void (*saved_)(uint32_t) = nullptr;
};

TEST_F(Library, LoadedFromTheStartElementAndReused) {
  kor_test::TempDir second;
  kor_test::write_file(dir.file("lib.op6"), library(10, true).image());
  kor_test::write_file(second.file("lib.op6"), library(20, false).image());
  setenv("KORPATH", (dir.path() + ":" + second.path()).c_str(), 1);
  load_caller(sample_table());

  kor::load_library(link_, 0, "r");
  kor::ProgFrame *first = kor::current_program();
  ASSERT_NE(first, &frame);
  EXPECT_EQ(first->stamp, 10u);
  EXPECT_EQ(first->path_index, 0);
  EXPECT_EQ(first->name, "lib.op6");
  ASSERT_EQ(procedures_run.size(), 1u);  // its library-init
  EXPECT_EQ(first->table.name(first->table.rec(procedures_run[0], ot::proc::size).get(ot::proc::name)),
            "library-init");

  kor::set_program(&frame);
  // Start element 1 passes over the first directory although it has a lib.op6 too. The copy loaded
  // from element 0 is not reused: stamp 20 shows a second frame.
  kor::load_library(link_, 1, "r");
  kor::ProgFrame *second_lib = kor::current_program();
  EXPECT_EQ(second_lib->stamp, 20u);
  EXPECT_EQ(second_lib->path_index, 1);
  EXPECT_EQ(procedures_run.size(), 1u);  // none in this one

  kor::set_program(&frame);
  kor::load_library(link_, 0, "r");
  // The same frame pointer, with the count still 1, proves reuse without a second library-init.
  EXPECT_EQ(kor::current_program(), first);
  EXPECT_EQ(procedures_run.size(), 1u);
}

TEST_F(Library, MissingLibraryIsFatal) {
  load_caller(sample_table());
  try {
    kor::load_library(link_, 0, "r");
    FAIL() << "no end";
  } catch (const kor_test::ProgramEnded& e) {
    EXPECT_EQ(e.code, -1);
  }
  EXPECT_EQ(shown(), std::vector<std::string>{"display_message|Can't find 'lib.op6' (containing 'r')"});
}

// The caller's declaration of r with its lists, and the outcome of the check.
struct ParamCase {
  const char *what;
  bool kind0;                        // declared by a DO only (class words)
  std::vector<std::pair<int, int>> params;     // class (1 numeric) or field kind, occurs
  std::vector<std::pair<int, int>> returning;
  bool fatal;
};

TEST_F(Library, ParameterListsAreChecked) {
  // Each case is held against r from library(): one numeric passed, one alpha returned, both
  // occurring once. The number passed must agree in both directions, but the callee may return
  // more than the caller takes.
  ParamCase cases[] = {
      {"matching class words", true, {{1, 1}}, {{0, 1}}, false},
      {"alpha for numeric", true, {{0, 1}}, {{0, 1}}, true},
      {"other occurrences", true, {{1, 3}}, {{0, 1}}, true},
      {"caller passes more", true, {{1, 1}, {1, 1}}, {{0, 1}}, true},
      {"caller passes fewer", true, {}, {{0, 1}}, true},
      {"callee returns more", true, {{1, 1}}, {}, false},
      {"matching fields", false, {{1, 1}}, {{0, 1}}, false},
      {"field of other kind", false, {{0, 1}}, {{0, 1}}, true},
      {"returning field of other occurs", false, {{1, 1}}, {{0, 2}}, true},
  };
  kor_test::write_file(dir.file("lib.op6"), library(10, false).image());
  for (const auto& c : cases) {
    kor_test::OptabBuilder b = sample_table();
    uint32_t decl = b.add_proc("r", c.kind0 ? ot::proc::EXTERNAL : ot::proc::PROCEDURE);
    auto add = [&](const std::pair<int, int>& e, bool ret) {
      if (c.kind0) {
        b.add_param(decl, uint32_t(e.first), ret, uint32_t(e.second));
      } else {
        // The types are those library() gives to n and s, so a matching case differs in nothing.
        uint32_t f = b.add_field(ret ? "rf" : "pf", e.first ? 0x20A0 : 10, e.first ? 'N' : 'A', e.second);
        b.add_param(decl, f, ret);
      }
    };
    for (const auto& e : c.params) add(e, false);
    for (const auto& e : c.returning) add(e, true);
    load_caller(b);
    kor::load_library(link_, 0, "r");
    const ot::Table& lib = kor::current_program()->table;
    uint32_t callee = lib.head(ot::header::first_proc);
    services.screen.calls.clear();
    bool ended = false;
    try {
      kor::check_param_lists(callee, decl, frame);
    } catch (const kor_test::ProgramEnded&) {
      ended = true;
    }
    EXPECT_EQ(ended, c.fatal) << c.what;
    if (c.fatal) {
      EXPECT_EQ(shown(), std::vector<std::string>{
                             "display_message|Incompatible parameter list for r in component library"})
          << c.what;
    }
    // The library is still current here, so the caller is put back before the loaded programs are
    // freed. frame is then set up anew for the next case's caller.
    kor::set_program(&frame);
    kor::free_run_programs();
    kor::init_run_frame(frame);
  }
}

}  // namespace

}  // namespace loader_test
