// Capability files: entry names, continuation lines, comments, escapes,
// kinds and their messages; and the parameterised strings.
#include <string>

#include "runtime/base/print/printcap.h"
#include "tests/runtime/base/print/print_fixture.h"

namespace {

using kor::cur_printer;

// Checks how capability files are read and how parameterised strings are expanded. Tests write
// lib/printcap or lib/printers, call load_printcap or find_printer, then look at the entry through
// cur_printer() and at the complaints through messages(). The entry is shared and refilled by each
// load, so its values must be checked before the next one. The expansion test needs no files,
// since expand_capability works from a string and integers. This sample packs the awkward syntax
// into its first entry, and the second shows where that entry ends.
const char *kPrintcap =
    "# printer types\n"
    "hp4|laser|LaserJet ,\n"
    "\tbold=\\E(s3B, font0=\\0,\n"
    "# a comment inside the entry\n"
    "\n"
    "\tund=a\\,b, dim='x,''y', italic=\\101\\s\\T, zz,\n"
    "\tsheet_feed, home=\\q\n"
    "other,\n"
    "\tbold=X,\n";

// Gives the same text DOS line ends, so that one set of expectations covers both kinds of file.
std::string crlf(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

class Printcap : public PrintTest {};

TEST_F(Printcap, EntriesAreFoundByAnyNameAndReadWhole) {
  for (bool dos : {false, true}) {
    install.write("lib/printcap", dos ? crlf(kPrintcap) : kPrintcap);
    // The names differ from the file in case, and the last one also lacks the blank that stands
    // before the comma there.
    for (const char *name : {"hp4", "LASER", "laserjet"}) {
      services.screen.calls.clear();
      ASSERT_EQ(kor::load_printcap(name), 0) << name;
      const kor::printer_entry& e = *cur_printer();
      EXPECT_EQ(e.bold.value_or("?"), "\x1b(s3B") << name;
      // A zero is kept as 0x80, so the value holds no NUL byte.
      EXPECT_EQ(e.font[0].value_or("?"), "\x80");
      EXPECT_EQ(e.und.value_or("?"), "a,b");
      // Quotes protect the comma, and a doubled quote inside them stands for a single one: 'x,''y'
      // reads as x,'y.
      EXPECT_EQ(e.dim.value_or("?"), "x,'y");
      // Octal 101 is the letter A, \s a blank and \T a tab.
      EXPECT_EQ(e.italic.value_or("?"), "A \t");
      EXPECT_EQ(e.home.value_or("?"), "q");
      EXPECT_EQ(e.cap_sheet_feed, 1);
      EXPECT_FALSE(e.bold0);
      // The unknown zz is reported, but reading goes on: sheet_feed and home stand after it and
      // are still set.
      EXPECT_EQ(messages(), std::vector<std::string>{"PRINTCAP: Unknown capability 'zz'"});
    }
    ASSERT_EQ(kor::load_printcap("other"), 0);
    EXPECT_EQ(cur_printer()->bold.value_or("?"), "X");
    EXPECT_FALSE(cur_printer()->und) << "values of the last entry read are cleared";
  }
}

TEST_F(Printcap, PrintersEntriesAndTheirMessages) {
  install.write("lib/printers",
                "x,\n\tsysname=q, security#5, lpr=lp -d$0 \\$1, leave, def_length=60,\n"
                "y,\n\tdev=/dev/null, security=5, bad#, no-ff=1, def-length#6x,\n"
                "z|zed,\n\txml-spool=pdf\n");
  // The comma operator runs load_printcap first and drops its result. The reference is then used
  // after each find_printer below, so cur_printer() must keep returning the same object.
  const kor::printer_entry& e = *(kor::load_printcap("none"), cur_printer());
  // Entry y shows that bad items do not spoil an entry: three are reported, yet the result is 0
  // and security is set. Names may be spelt with a dash or an underscore, and security takes its
  // number after = as well as #.
  struct {
    const char *name;
    int rc;
    std::vector<std::string> messages;
  } cases[] = {
      {"x", 0, {}},
      {"y", 0, {"PRINTERS: Unknown capability 'bad'",
                "PRINTERS: Invalid capability definition for 'y'",
                "PRINTERS: Invalid capability definition for 'y'"}},
      {"ZED", 0, {}},
      {"nope", -1, {"PRINTERS: Can't find entry for 'nope'"}},
  };
  for (auto& c : cases) {
    services.screen.calls.clear();
    // The variable is compared after the call, so the check for zed runs only if find_printer has
    // rewritten ZED in it.
    std::string name = c.name;
    EXPECT_EQ(kor::find_printer(name), c.rc) << c.name;
    EXPECT_EQ(messages(), c.messages) << c.name;
    if (name == "x") {
      EXPECT_EQ(e.security, 5);
      EXPECT_EQ(e.lpr.value_or("?"), "lp -d$0 \\$1") << "plain strings keep backslashes";
      EXPECT_EQ(e.leave, 1);
      EXPECT_EQ(e.def_length, 60);
    } else if (name == "y") {
      EXPECT_EQ(e.security, 5);
      EXPECT_EQ(e.no_ff, 0) << "a value on a flag is refused";
      EXPECT_EQ(e.def_length, 0);
    } else if (name == "zed") {
      EXPECT_EQ(e.xmlspool.value_or("?"), "pdf");
    }
  }
  unlink(install.path("lib/printers").c_str());
  services.screen.calls.clear();
  std::string name = "x";
  EXPECT_EQ(kor::find_printer(name), -1);
  EXPECT_EQ(messages(), std::vector<std::string>{"PRINTERS: can't open file '" +
                                                 install.path("lib/printers") + "' (errno=2)"});
}

TEST_F(Printcap, SecurityAndWhereOutputGoes) {
  install.write("lib/printers",
                "p5,\n\tsysname=q, security#5,\n"
                "p12,\n\tsysname=q, security#12,\n"
                "lpronly,\n\tlpr=lp $1,\n"
                "client,\n\tkorclient,\n"
                "nothing,\n\ttype=dumb,\n");
  // A level equal to the required one is enough. A requirement above 9 is lowered to 9, so
  // security#12 refuses level 8 and admits level 9. An lpr command or korclient counts as a
  // destination, a type alone does not.
  struct {
    const char *name;
    int level;
    int rc;
    const char *message;
  } cases[] = {
      {"p5", 3, -1, "Sorry, level 5 security required for printer 'p5'"},
      {"p5", 5, 0, nullptr},
      {"p12", 8, -1, "Sorry, level 9 security required for printer 'p12'"},
      {"p12", 9, 0, nullptr},
      {"lpronly", 0, 0, nullptr},
      {"client", 0, 0, nullptr},
      {"NOTHING", 9, -1, "PRINTERS: no device or system name for 'nothing'"},
  };
  for (auto& c : cases) {
    services.screen.calls.clear();
    kor::user_profile().security_level = c.level;
    std::string name = c.name;
    EXPECT_EQ(kor::find_printer(name), c.rc) << c.name << " " << c.level;
    EXPECT_EQ(messages(), c.message ? std::vector<std::string>{c.message}
                                    : std::vector<std::string>{})
        << c.name;
    if (name == "lpronly") {
      // An unset value would show as a question mark, so sysname has been filled with an empty
      // text here.
      EXPECT_EQ(cur_printer()->sysname.value_or("?"), "");
    }
    if (name == "p12") {
      EXPECT_EQ(cur_printer()->security, 9);
    }
  }
}

TEST(CapabilityExpansion, Codes) {
  // Parameters and constants are pushed on a stack and operators take them off. With 7 and 2,
  // plus, minus, times, divide and remainder give 9 5 14 3 1. Dividing by zero gives 0, and so
  // does taking from an empty stack. %i adds one to the first two parameters only, so 1, 2, 3
  // print as 2,3,3. Nested conditions must find their own %e and %;, and an unknown code is copied
  // as it stands.
  struct {
    const char *string;
    std::vector<int> params;
    std::string out;
  } cases[] = {
      {"%p1%02d", {7}, "07"},
      {"%p1%2d", {7}, "07"},
      {"%p1%d", {1234}, "1234"},
      {"%p1%03d|%p1%3d", {5}, "005|005"},
      {"%p1%d", {-12}, "-12"},
      {"%%%p1%c%p2%c", {'A', 0}, "%A\x80"},
      {"%i%p1%d,%p2%d,%p3%d", {1, 2, 3}, "2,3,3"},
      {"%p1%p2%+%d %p1%p2%-%d %p1%p2%*%d %p1%p2%/%d %p1%p2%m%d", {7, 2}, "9 5 14 3 1"},
      {"%p1%{0}%/%d %p1%{0}%m%d", {7}, "0 0"},
      {"%d%c|%+%d", {}, "0\x80|0"},
      {"%p1%{12}%&%d %p1%{1}%|%d %p1%{5}%^%d", {6}, "4 7 3"},
      {"%p1%{6}%=%d%p1%{9}%<%d%p1%{9}%>%d%p1%!%d%{0}%~%d", {6}, "1100-1"},
      {"%'x'%c%{65}%c", {}, "xA"},
      {"%p1%Pa%ga%ga%+%d", {21}, "42"},
      {"%?%p1%tA%eB%;", {1}, "A"},
      {"%?%p1%tA%eB%;", {0}, "B"},
      {"%?%p1%t%?%p2%tX%eY%;%eZ%;!", {1, 0}, "Y!"},
      {"%?%p1%t%?%p2%tX%eY%;%eZ%;!", {0, 1}, "Z!"},
      {"%?%p1%tonly%;.", {0}, "."},
      {"%p9%d%p5%d", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "95"},
      {"%y%", {}, "y%"},
  };
  for (auto& c : cases) {
    // All nine slots exist and start at zero, as a string may name any parameter up to %p9
    // whatever the case supplies.
    int p[9] = {};
    for (size_t i = 0; i < c.params.size(); ++i) p[i] = c.params[i];
    char buf[100];
    EXPECT_EQ(std::string(kor::expand_capability(buf, sizeof buf, c.string, p)), c.out)
        << c.string;
  }
  // Many pushes stay within the stack; output beyond the buffer is dropped.
  std::string pushes;
  for (int i = 0; i < 100; ++i) pushes += "%{1}";
  EXPECT_EQ(kor::expand_capability(pushes + "%d"), "1");
  char small[10];
  // Ten bytes hold nine characters and the closing NUL.
  EXPECT_STREQ(kor::expand_capability(small, sizeof small, "abcdefghijklmn", nullptr),
               "abcdefghi");
}

}  // namespace
