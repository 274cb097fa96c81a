// What the help tests share: the screen model, a manual directory with a
// desktop opener on PATH that records what it is given, a dictionary's
// documentation file written through the record manager, and the program
// the help works on set by the test.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "runtime/base/install/install.h"
#include "runtime/base/platform/registry.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/data/table_files.h"
#include "runtime/screen/hotkeys/help.h"
#include "runtime/screen/hotkeys/hot_keys.h"
#include "runtime/screen/services.h"
#include "tests/runtime/screen/screen_fixture.h"
#include "tests/runtime/screen/scoped_env.h"
#include "tests/support/install.h"

namespace help_test {

using kor_test::ScopedEnv;

inline kor::help_program test_program;

struct HelpTest : ScreenModel {
  kor_test::TempDir dir;
  std::unique_ptr<ScopedEnv> config, root, path, kordict, korusrdict;
  std::string manuals, record;

  void SetUp() override {
    ScreenModel::SetUp();
    config = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", dir.file("config"));
    // The manuals' key is the machine's: it lives in the installation's lib/.
    mkdir(dir.file("inst").c_str(), 0755);
    mkdir(dir.file("inst/lib").c_str(), 0755);
    root = std::make_unique<ScopedEnv>("KORVEL", dir.file("inst") + "/");
    kor::reset_install_dirs();
    kordict = std::make_unique<ScopedEnv>("KORDICT", "");
    korusrdict = std::make_unique<ScopedEnv>("KORUSRDICT", "");
    manuals = dir.file("manuals");
    mkdir(manuals.c_str(), 0755);
    mkdir(dir.file("bin").c_str(), 0755);
    mkdir(dir.file("dict").c_str(), 0755);
    record = dir.file("opened.txt");
    dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + record + "'\necho >> '" +
                                  record + "'\n");
    chmod(dir.file("bin/xdg-open").c_str(), 0755);
    path = std::make_unique<ScopedEnv>("PATH", dir.file("bin") + ":/usr/bin:/bin");
    ASSERT_EQ(kor::registry_set(kor::kManualsKey, manuals.c_str()), 1);
    kor::reset_manual_dir();
    kor::reset_help_state();
    kor::reset_hot_keys();
    test_program = kor::help_program{};
    kor::set_help_program_source([] { return test_program; });
  }
  void TearDown() override {
    kor::set_help_program_source(nullptr);
    kor::reset_manual_dir();
    path.reset();
    config.reset();
    root.reset();
    kor::reset_install_dirs();
    ScreenModel::TearDown();
  }

  // A manual file in the manual directory.
  void manual(const std::string& name) { dir.write("manuals/" + name + ".chm", "manual\n"); }

  // What the opener was given, once it has run (lines: how many runs).
  std::string opened(size_t lines = 1) {
    for (int i = 0; i < 500; ++i) {
      std::string text = kor_test::read_file(record);
      if (size_t(std::count(text.begin(), text.end(), '\n')) >= lines) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "<not opened>";
  }
  bool nothing_opened() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return kor_test::read_file(record).empty();
  }

  // Writes a documentation file for the dictionary at path: (type, id,
  // line, text) records.
  using Line = std::tuple<int, int, int, std::string>;
  void documentation(const std::string& path, const std::vector<Line>& lines) {
    const kor::dict_descriptor *d = kor::dict_descriptor_of(kor::dk_documentation);
    ASSERT_NE(d, nullptr);
    std::string name = path + "D4";
    int h = kor::file_call(kor::op_open, kor::open_create, 0, name.data(), d->record_length,
                           d->keys->data(), int(d->keys->size()), *d->segment);
    ASSERT_GE(h, 0) << kor::iserrno;
    for (const Line& l : lines) {
      kor::DictRec r(kor::dk_documentation);
      r.set_num("doc_type", uint32_t(std::get<0>(l)));
      r.set_num("doc_id", uint32_t(std::get<1>(l)));
      r.set_num("doc_line_no", uint32_t(std::get<2>(l)));
      r.set_text("doc_line", std::get<3>(l));
      ASSERT_EQ(kor::file_call(kor::op_insert, 0, h, r.data(), 0, d->keys->data(), 1, *d->segment),
                0);
    }
    kor::file_call(kor::op_close, 0, h, nullptr, 0, d->keys->data(), 0, *d->segment);
  }

  // The texts of a window as "row,column text", oldest first.
  static std::vector<std::string> texts(const kor::model_window *w) {
    std::vector<std::string> out;
    for (const kor::display_object *o = w->oldest; o; o = o->newer)
      if (o->control && o->type != kor::OBJ_BUTTON)
        out.push_back(std::to_string(o->row) + "," + std::to_string(o->column) + " " +
                      *static_cast<std::string *>(o->control));
    return out;
  }
};

}  // namespace help_test
