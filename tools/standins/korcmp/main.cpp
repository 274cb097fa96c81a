// korcmp-standin: a stand-in for the compiler in tests.  It turns a test's
// source into an operations table with the test builder:
//   korcmp-standin [-letters ...] file.spl   writes file.op6
// Source lines (keywords in any case; other lines are ignored):
//   SCREEN name | MENU name | PROCEDURE name   a program unit
//   DEFINE name                                 an alpha field of 10
//   OBJECT name [type [record size]]            an object (default I 10)
//   REPORT name                                 a report
//   SYSTEM name                                 the system name (-p)
//   #standin exit N      exit N without writing a table
//   #standin signal N    end by signal N
//   #standin version N   write table version N
//   #standin stamp N     the table's stamp
//   #standin no-initial  no initial unit
//   #standin text K txt  a text item of kind K
// With KORCMP_STANDIN_LOG set, each run appends its arguments, one line.
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/optab_builder.h"

namespace ot = kor::optab;

static std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

static void log_arguments(int argc, char **argv) {
  const char *log = std::getenv("KORCMP_STANDIN_LOG");
  if (!log || !*log) return;
  std::ofstream out(log, std::ios::app);
  for (int i = 1; i < argc; ++i) out << (i > 1 ? " " : "") << argv[i];
  out << "\n";
}

// One "#standin" line; returns an exit code to end with, or -1.
static int directive(std::istringstream& words, kor_test::OptabBuilder& b, bool& no_initial) {
  std::string what;
  words >> what;
  long n = 0;
  if (what == "exit" && words >> n) return int(n);
  if (what == "signal" && words >> n) {
    kill(getpid(), int(n));
    pause();
  }
  if (what == "version" && words >> n) b.version(int(n));
  if (what == "stamp" && words >> n) b.stamp(uint32_t(n));
  if (what == "no-initial") no_initial = true;
  if (what == "text") {
    std::string kind, text;
    words >> kind;
    std::getline(words >> std::ws, text);
    b.add_text(text, kind.empty() ? 'D' : kind[0]);
  }
  return -1;
}

int main(int argc, char **argv) {
  log_arguments(argc, argv);
  std::string src;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') src = argv[i];
  if (src.empty()) {
    std::fprintf(stderr, "Usage: korcmp [-dsnclwi] [-p sys] [-g dict] [-u dict]\n");
    return 255;
  }
  std::ifstream in(src);
  if (!in) {
    std::fprintf(stderr, "korcmp: can't open '%s'\n", src.c_str());
    return 1;
  }
  kor_test::OptabBuilder b;
  bool no_initial = false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string word, name;
    words >> word;
    if (word == "#standin") {
      int rc = directive(words, b, no_initial);
      if (rc >= 0) return rc;
      continue;
    }
    word = upper(word);
    words >> name;
    if (word == "SCREEN") b.add_proc(name, ot::proc::SCREEN);
    else if (word == "MENU") b.add_proc(name, ot::proc::MENU);
    else if (word == "PROCEDURE") b.add_proc(name, ot::proc::PROCEDURE);
    else if (word == "DEFINE") b.add_field(name, 10, 'A');
    else if (word == "REPORT") b.add_report(name);
    else if (word == "SYSTEM") b.system_name(name);
    else if (word == "OBJECT") {
      std::string type = "I";
      int size = 10;
      words >> type >> size;
      b.add_object(name, type.empty() ? 'I' : type[0], size);
    }
  }
  if (no_initial) b.no_initial();
  std::string out = src;
  size_t dot = out.find_last_of("./");
  if (dot != std::string::npos && out[dot] == '.') out.resize(dot);
  out += ".op6";
  try {
    b.write(out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korcmp: %s\n", e.what());
    return 1;
  }
  return 0;
}
