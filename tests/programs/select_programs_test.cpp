// SELECT programs compiled by korcmp and run by korspl -b: the run
// statistics of the corpus's ranged query, and random WHEREs over files
// of a few hundred records (duplicate keys, a descending key, a key led
// by a text field): each query must give, as a multiset, the rows that IF
// keeps in the DETAIL of a SELECT without WHERE, and its object must read
// at most twice the file's records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/compiler/select/where_gen.h"
#include "tests/programs/program_dir.h"

namespace {

using kor_test::read_file;
using kor_test::RunResult;

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string p; std::getline(in, p, sep);) parts.push_back(p);
  return parts;
}

// The fields after "<pid>|1|NAME|" of each object line of a statistics
// file: gets, reads, positions, inserts, updates, deletes.
std::vector<std::pair<std::string, std::vector<long>>> object_lines(const std::string& stats) {
  std::vector<std::pair<std::string, std::vector<long>>> objects;
  for (const std::string& line : split(stats, '\n')) {
    std::vector<std::string> f = split(line, '|');
    if (f.size() != 9 || f[1] != "1") continue;
    std::vector<long> counts;
    for (size_t i = 3; i < f.size(); i++) counts.push_back(std::atol(f[i].c_str()));
    objects.emplace_back(f[2], counts);
  }
  return objects;
}

class SelectPrograms : public ::testing::Test {
 protected:
  // Compiles NAME.spl (written beforehand) and runs it with run
  // statistics of the objects' lines in the file "stats".
  RunResult run(const std::string& name) {
    RunResult c = dir.run({"korcmp", "-l", "-n", name + ".spl"});
    EXPECT_EQ(c.exit_code, 0) << c.out << c.err;
    return dir.run({"korspl", "-b", "-p", dir.file("result"), name},
                   {{"KORRUNSTATS", dir.file("stats")}, {"KORRUNSTATSLEVEL", "1"}});
  }
  kor_test::ProgramDir dir;
};

TEST_F(SelectPrograms, RangedQueryReadsOnlyWhatItsRangesNeed) {
  std::string source = kor_test::source_dir() + "/tests/programs/select_ranges/select_ranges.spl";
  dir.write("select_ranges.spl", read_file(source));
  RunResult r = run("select_ranges");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(read_file(dir.file("result")), "5,10,11,12,13,14,15,16,17,18,19,20,\n12\n");
  auto objects = object_lines(read_file(dir.file("stats")));
  ASSERT_EQ(objects.size(), 1u) << read_file(dir.file("stats"));
  EXPECT_EQ(objects[0].first, "item");
  // 14 fetches and reads (5, 6, 10..21) after two positionings; the 30
  // inserts that made the file.
  EXPECT_EQ(objects[0].second, (std::vector<long>{14, 14, 2, 30, 0, 0}));
}

// --- random WHEREs through the engine ---------------------------------------

constexpr int kRecords = 300;
constexpr int kQueries = 24;  // each query's two results fill the local storage

struct Layout {
  const char *name;
  const char *key;  // the first key, over %c (the key field) and %n (the text field)
};

const Layout kLayouts[] = {
    {"duplicate keys", "KEY %c"},
    {"descending key", "KEY %c DESC"},
    {"text then descending", "KEY %n %c DESC"},
};

std::string fill_in(std::string pattern, const std::string& code, const std::string& text) {
  for (size_t at; (at = pattern.find("%c")) != std::string::npos;) pattern.replace(at, 2, code);
  for (size_t at; (at = pattern.find("%n")) != std::string::npos;) pattern.replace(at, 2, text);
  return pattern;
}

// An object on the file "recs" whose fields are named PREFIX-c, -n, -p
// and -s (the record's number, a unique second key).
std::string object_source(const std::string& object, const std::string& prefix, const Layout& l) {
  std::string c = prefix + "c", n = prefix + "n", p = prefix + "p", s = prefix + "s";
  return "OBJECT " + object + " TYPE INDEXED FILE \"recs\" RECORD " + c + " PIC S9(4) " + n +
         " PIC X(8) " + p + " PIC 9(5) " + s + " PIC 9(4) END-RECORD " + fill_in(l.key, c, n) +
         " KEY " + s + " UNIQUE\n";
}

kor_test::WhereNames names(const std::string& prefix, const std::string& host) {
  return {prefix + "c", prefix + "n", prefix + "p", host};
}

// The program: it writes the file through f (keys -13..13 with duplicates,
// and a few at the key's limits), then runs each query on its own object
// qI (its rows' numbers into wI) and one SELECT of f without WHERE whose
// DETAIL keeps the same conditions by IF (into iI).
std::string program(const Layout& l, unsigned seed, int host, std::vector<std::string>& conds) {
  std::string src = object_source("f", "f", l);
  for (int i = 0; i < kQueries; i++) src += object_source("q" + std::to_string(i), "q" + std::to_string(i), l);
  src += "PROCEDURE main RETURNING";
  for (int i = 0; i < kQueries; i++)
    src += "\n  w" + std::to_string(i) + " PIC X(1300) i" + std::to_string(i) + " PIC X(1300)";
  src += "\nDEFINE k PIC 9(4)\nDEFINE host PIC S9(4)\nOPEN f CREATE\nBEGIN WORK\n";
  src += "FOR k = 1 TO " + std::to_string(kRecords) + "\n"
         "  SET fs = k\n  SET fc = ((k * 37) % 27) - 13\n"
         "  IF k % 50 = 0\n    SET fc = 9999\n  END-IF\n"
         "  IF k % 50 = 25\n    SET fc = -9999\n  END-IF\n"
         "  SET fn = \"B\"\n  IF k % 3 = 0\n    SET fn = \"AB\"\n  END-IF\n"
         "  IF k % 7 = 0\n    SET fn = \"A\"\n  END-IF\n"
         "  SET fp = k % 5\n  INSERT f\nEND-FOR\nCOMMIT WORK\nCLOSE f\n";
  src += "SET host = " + std::to_string(host) + "\n";
  std::mt19937 pick(seed);
  std::vector<unsigned> seeds;
  for (int i = 0; i < kQueries; i++) seeds.push_back(static_cast<unsigned>(pick()));
  for (int i = 0; i < kQueries; i++) {
    std::string q = std::to_string(i);
    kor_test::WhereGen gen(seeds[size_t(i)], names("q" + q, ":host"));
    std::string cond = gen.make(3).text;
    conds.push_back(cond);
    // Some queries read in key order, some against it.
    std::string order = i % 3 == 1 ? " ORDER BY q" + q + "c DESC" : i % 3 == 2 ? " ORDER BY q" + q + "c" : "";
    src += "SELECT q" + q + "s FROM q" + q + " WHERE " + cond + order + "\nDETAIL\n"
           "  STRING w" + q + " APPENDING str(q" + q + "s)\n  STRING w" + q + " APPENDING \",\"\n"
           "END-SELECT\n";
  }
  src += "SELECT fs, fc, fn, fp FROM f\nDETAIL\n";
  for (int i = 0; i < kQueries; i++) {
    std::string q = std::to_string(i);
    kor_test::WhereGen gen(seeds[size_t(i)], names("f", "host"));
    src += "  IF " + gen.make(3).text + "\n    STRING i" + q + " APPENDING str(fs)\n    STRING i" + q +
           " APPENDING \",\"\n  END-IF\n";
  }
  return src + "END-SELECT\nEND-PROCEDURE\n";
}

std::vector<std::string> sorted_rows(const std::string& line) {
  std::vector<std::string> rows = split(line, ',');
  std::sort(rows.begin(), rows.end());
  return rows;
}

unsigned test_seed() {
  const char *s = std::getenv("KOR_FUZZ_SEED");
  return s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : 3737u;
}

TEST_F(SelectPrograms, RandomWheresGiveTheRowsIfKeepsAndReadAtMostTwiceTheFile) {
  std::mt19937 pick(test_seed());
  int ranged = 0, with_rows = 0;
  for (const Layout& l : kLayouts) {
    static const int hosts[] = {-3, 0, 2, 7};
    int host = hosts[pick() % 4];
    std::vector<std::string> conds;
    dir.write("where.spl", program(l, static_cast<unsigned>(pick()), host, conds));
    std::remove(dir.file("stats").c_str());
    std::remove(dir.file("result").c_str());
    std::remove(dir.file("recs.btr").c_str());
    RunResult r = run("where");
    ASSERT_EQ(r.exit_code, 0) << l.name << "\n" << r.out << r.err;
    std::vector<std::string> lines = split(read_file(dir.file("result")), '\n');
    lines.resize(2 * kQueries);
    for (int i = 0; i < kQueries; i++) {
      std::vector<std::string> where = sorted_rows(lines[size_t(2 * i)]);
      EXPECT_EQ(where, sorted_rows(lines[size_t(2 * i + 1)]))
          << l.name << ", host " << host << ": WHERE " << conds[size_t(i)];
      with_rows += !where.empty();
    }
    for (const auto& [object, counts] : object_lines(read_file(dir.file("stats")))) {
      if (object == "f") continue;
      int i = std::atoi(object.c_str() + 1);
      ASSERT_EQ(counts.size(), 6u);
      EXPECT_LE(counts[1], 2 * kRecords) << l.name << ": WHERE " << conds[size_t(i)];
      ranged += counts[1] < kRecords;
    }
  }
  // The conditions are not all empty or all unranged.
  EXPECT_GT(with_rows, kQueries);
  EXPECT_GT(ranged, kQueries / 2);
}

}  // namespace
