// korprobe report: writes a report from the shell through the report
// writer, as the report statements will from programs.
//
//   korprobe report [--title T] [--length N] [--width N] [--depth N]
//                   [--margin N] [--font N] [--form F] [--output PATH]
//                   [--full] [--batch] [--level N] [--colours FG,BG]
//                   [--printer NAME] items...
// Items, in order:
//   --attr W            attribute word of the text placed after it
//   --text COL:TEXT     places text on the line buffer at a column (1-based)
//   --line TEXT         places text at column 1, writes the line and ends it
//   --out               writes the line buffer
//   --skip N            ends N lines
//   --page              page break
//   --header / --body   the lines that follow are page-header lines / not
//   --section PATH[:hidden|:open]      full reports: declares a section
//   --field NAME@COL=VALUE             full reports: places a field
// --printer prints the report directly on a printer of lib/printers, as
// the runtime engine does.  The spool file's path is printed on success.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/base/print/printer.h"
#include "runtime/base/report/report.h"
#include "runtime/base/report/xml_report.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/install/user.h"
#include "tools/probe/probe.h"

namespace {

bool to_int(const std::string& s, long& out) {
  char *end = nullptr;
  errno = 0;
  out = std::strtol(s.c_str(), &end, 0);
  return !s.empty() && *end == 0 && errno == 0 && out >= -32768 && out <= 65535;
}

int bad(const std::string& what) {
  std::fprintf(stderr, "korprobe: bad report argument: %s\n", what.c_str());
  return 2;
}

struct Writer {
  kor::report_desc r;
  int attr = 0;

  void place(int column, const std::string& text) {
    for (size_t i = 0; i < text.size(); i++) {
      long c = column - 1 + static_cast<long>(i);
      if (c < 0 || c >= r.width) break;
      r.line_chars[c] = text[i];
      r.line_attrs[c] = static_cast<int16_t>(attr | r.default_font);
    }
    r.flags |= kor::RF_LINE_TEXT;
  }

  int field(const std::string& spec) {
    auto at = spec.find('@'), eq = spec.find('=');
    long col = 0;
    if (at == std::string::npos || eq == std::string::npos || eq < at ||
        !to_int(spec.substr(at + 1, eq - at - 1), col))
      return bad(spec);
    std::string value = spec.substr(eq + 1);
    kor::xml_put_field(&r, r.section_path, spec.substr(0, at), value.c_str(),
                       static_cast<int>(value.size()), attr, static_cast<int>(col), 0, 0, 0,
                       nullptr);
    return 0;
  }

  int section(const std::string& spec) {
    int flags = 0;
    std::string path = spec;
    auto colon = spec.rfind(':');
    if (colon != std::string::npos) {
      std::string how = spec.substr(colon + 1);
      if (how == "hidden") flags = kor::XS_HIDDEN;
      else if (how == "open") flags = kor::XS_OPEN;
      else return bad(spec);
      path = spec.substr(0, colon);
    }
    kor::xml_define_section(&r, path, flags, 0, 0, 0, "");
    return 0;
  }
};

int fail(const kor::report_desc& r) {
  std::fprintf(stderr, "korprobe: report failed: %s (errno=%d) %s\n", std::strerror(errno), errno,
               r.spool_name.c_str());
  return 1;
}

}  // namespace

PROBE_COMMAND(probe_report, "report", "[--title T --length N --width N ...] items...") {
  Writer w;
  kor::report_desc& r = w.r;
  std::string title;
  size_t i = 0;
  auto value = [&](std::string& out) {
    if (i + 1 >= args.size()) return false;
    out = args[++i];
    return true;
  };
  for (; i < args.size(); i++) {
    const std::string& a = args[i];
    std::string v;
    long n = 0;
    auto number = [&](auto& field) {
      if (!value(v) || !to_int(v, n)) return false;
      field = static_cast<std::remove_reference_t<decltype(field)>>(n);
      return true;
    };
    if (a == "--title") { if (!value(title)) return bad(a); }
    else if (a == "--length") { if (!number(r.page_length)) return bad(a); }
    else if (a == "--width") { if (!number(r.width)) return bad(a); }
    else if (a == "--depth") { if (!number(r.body_depth)) return bad(a); }
    else if (a == "--margin") { if (!number(r.left_margin)) return bad(a); }
    else if (a == "--font") { if (!number(r.default_font)) return bad(a); }
    else if (a == "--form") { if (!value(r.form_type)) return bad(a); }
    else if (a == "--output") { if (!value(r.spool_name)) return bad(a); }
    else if (a == "--full") r.flags |= kor::RF_FULL_XML;
    else if (a == "--printer") {
      if (!value(r.printer_name)) return bad(a);
      r.flags |= kor::RF_DIRECT;
      kor::set_report_direct_printing(true);
      kor::install_report_printing();
    }
    else if (a == "--batch") kor::screen().state().batch_mode = true;
    else if (a == "--level") { if (!number(kor::user_profile().security_level)) return bad(a); }
    else break;
  }
  if (kor::report_open(&r, title.c_str()) < 0) return fail(r);
  for (; i < args.size(); i++) {
    const std::string& a = args[i];
    std::string v;
    long n = 0;
    if (a == "--attr") {
      if (!value(v) || !to_int(v, n)) return bad(a);
      w.attr = static_cast<int>(n);
    } else if (a == "--text") {
      auto colon = value(v) ? v.find(':') : std::string::npos;
      if (colon == std::string::npos || !to_int(v.substr(0, colon), n)) return bad(a);
      w.place(static_cast<int>(n), v.substr(colon + 1));
    } else if (a == "--line") {
      if (!value(v)) return bad(a);
      w.place(1, v);
      if (kor::report_line_out(&r) < 0 || kor::report_newlines(&r, 1) < 0) return fail(r);
    } else if (a == "--out") {
      if (kor::report_line_out(&r) < 0) return fail(r);
    } else if (a == "--skip") {
      if (!value(v) || !to_int(v, n) || n < 0) return bad(a);
      if (kor::report_newlines(&r, static_cast<int>(n)) < 0) return fail(r);
    } else if (a == "--page") {
      if (kor::report_page(&r, 0) < 0) return fail(r);
    } else if (a == "--header") {
      r.flags |= kor::RF_PAGE_HEADER;
    } else if (a == "--body") {
      r.flags &= ~kor::RF_PAGE_HEADER;
    } else if (a == "--section") {
      if (!value(v) || w.section(v) != 0) return bad(a);
    } else if (a == "--field") {
      if (!value(v) || w.field(v) != 0) return bad(a);
    } else {
      return bad(a);
    }
  }
  kor::report_close(&r);
  std::printf("%s\n", r.spool_name.c_str());
  return 0;
}
