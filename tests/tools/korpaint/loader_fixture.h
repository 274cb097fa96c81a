// The painter's parser and loader inside the test: a source in a
// directory of its own, its work file parsed by the file pass, one entry's
// text loaded and its objects laid out; the demo dictionary built once by
// the dictionary stand-in.  Diagnostics are collected as the lines the
// painter window would show.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "runtime/data/dictionary/dictionary.h"
#include "tests/support/install.h"
#include "tests/support/run.h"
#include "tools/korpaint/grid/grid.h"
#include "tools/korpaint/source/objects.h"
#include "tools/korpaint/run/painter.h"

namespace loader_test {

namespace kp = kor::korpaint;

inline std::string demo_file(const std::string& name) {
  return kor_test::read_file(kor_test::source_dir() + "/tools/demo/" + name);
}

class LoaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dict_dir = new kor_test::TempDir;
    kor_test::RunResult r =
        kor_test::run({"kordict-standin", "build",
                       kor_test::source_dir() + "/tools/demo/orders.dict", dict_dir->file("orders")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  static void TearDownTestSuite() {
    delete dict_dir;
    dict_dir = nullptr;
  }
  void SetUp() override {
    const char *t = std::getenv("TMPDIR");
    saved_tmpdir_ = t ? t : "";
    setenv("TMPDIR", tmp.path().c_str(), 1);
    setenv("KORDICT", dict_dir->file("orders").c_str(), 1);
    unsetenv("KORUSRDICT");
    unsetenv("KORDISTDICT");
    kp::set_painter_messages();
    reset();
    kor::close_dictionaries();
    kor::open_dictionary(nullptr, true);
    kp::install_screen_loader();
    kor::set_diag_output([this](const std::string& piece) {
      if (piece != "\n") diagnostics.push_back(piece);
    });
  }
  void TearDown() override {
    kp::remove_work_file();
    for (int i = 0; i < kp::kTempCount; ++i) kp::remove_temp(static_cast<kp::Temp>(i));
    kor::close_dictionaries();
    kor::set_diag_output(nullptr);
    kor::set_diag_token_source(nullptr);
    reset();
    if (saved_tmpdir_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
  }

  // The file pass over a source: its result (1 clean).
  int parse(const std::string& source) {
    dir.write("prog.spl", source);
    kp::derive_names(dir.file("prog.spl"));
    kp::make_work_file();
    kp::make_temp_names();
    kp::reparse_work_file();
    return kp::pass().errors == 0 ? 1 : 0;
  }
  // The screen pass over entry `index` (errors shown, no question).
  int load(int index, kp::LoadMode mode = kp::LoadMode::reload) {
    kp::session().current = index;
    if (!kp::load_screen_text()) return -1;
    kp::pass().mode = mode;
    return kp::load_screen_objects();
  }
  int parse_and_load(const std::string& source, int index = 0) {
    parse(source);
    return load(index);
  }
  // The line's text as the grid's map shows it: the kind letter of each
  // position's code (F field, P prompt, T text, E expression, O option,
  // B box, C confirm, '.' blank).
  static std::string map_row(int row, int from, int to) {
    std::string out;
    for (int c = from; c <= to; ++c) {
      uint16_t code = kp::top_codes().code[row][c];
      char k = '.';
      switch (code & 0xfe00) {
        case kp::KIND_FIELD: k = 'F'; break;
        case kp::KIND_PROMPT: k = 'P'; break;
        case kp::KIND_TEXT: k = 'T'; break;
        case kp::KIND_EXPR: k = 'E'; break;
        case kp::KIND_OPTION: k = 'O'; break;
        case kp::KIND_BOX: k = 'B'; break;
        case kp::KIND_CONFIRM: k = 'C'; break;
        default: break;
      }
      out += k;
    }
    return out;
  }
  std::string all_diagnostics() const {
    std::string out;
    for (const std::string& d : diagnostics) out += d + "\n";
    return out;
  }

  static inline kor_test::TempDir *dict_dir = nullptr;
  kor_test::TempDir dir, tmp;
  std::vector<std::string> diagnostics;

 private:
  std::string saved_tmpdir_;
  static void reset() {
    kp::files() = kp::PaintFiles{};
    kp::session() = kp::PaintSession{};
    kp::line_store().lines.clear();
    kp::painter_hooks() = kp::PainterHooks{};
    kp::tables() = kp::PaintTables{};
    kp::pass() = kp::PassState{};
    kp::statement() = kp::StatementState{};
    kp::paint_state() = kp::PaintState{};
    kp::clear_paint_grid();
  }
};

}  // namespace loader_test
