// The report painter's parsers run inside the test: a source in a
// directory of the test's own, a recording screen that answers every box,
// and the compiler's error lines collected as the painter's window would
// show them.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/driver/diagnostics.h"
#include "tests/support/install.h"
#include "tests/support/recording_services.h"
#include "tools/paintkit/kit_hooks.h"
#include "tools/report_painter/run/messages.h"
#include "tools/report_painter/run/painter.h"
#include "tools/report_painter/source/report_model.h"
#include "tools/report_painter/source/source_parser.h"
#include "tools/report_painter/source/statement_parser.h"

namespace rpaint_test {

namespace rp = kor::rpaint;

class ParseTest : public ::testing::Test {
 protected:
  void SetUp() override { rp::set_painter_messages(); }
  void TearDown() override { kor::set_diag_output(nullptr); }

  // Writes the source and makes it the painter's, with its kind.
  void use_source(const std::string& name, const std::string& text) {
    dir.write(name, text);
    rp::PainterState& p = rp::painter();
    p.source_path = dir.file(name);
    p.kind = name.size() > 4 && name.substr(name.size() - 4) == ".enq" ? rp::SourceKind::enquiry
                                                                     : rp::SourceKind::program;
    rp::connect_parser(p.kind);
    kor::set_diag_output([this](const std::string& t) {
      if (t != "\n") errors.push_back(t);
    });
  }
  int parse(const std::string& name, const std::string& text) {
    use_source(name, text);
    return rp::reparse_source();
  }
  // The texts of the message boxes shown.
  std::vector<std::string> boxes() const {
    std::vector<std::string> out;
    for (const std::string& c : services.screen.calls_of("message_box"))
      out.push_back(c.substr(c.rfind('|') + 1));
    return out;
  }
  static std::vector<std::string> names(const std::vector<kor::paint::FieldDef *>& list) {
    std::vector<std::string> out;
    for (const kor::paint::FieldDef *f : list) out.push_back(f->name);
    return out;
  }
  static const kor::paint::FieldDef *field(const std::string& name) {
    for (const kor::paint::FieldDef *f : rp::report_model().code_fields)
      if (f->name == name) return f;
    return nullptr;
  }

  kor_test::RecordingServices services;
  kor_test::TempDir dir;
  std::vector<std::string> errors;
};

}  // namespace rpaint_test
