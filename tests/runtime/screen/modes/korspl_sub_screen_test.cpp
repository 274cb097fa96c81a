// A record screen whose body runs a REVIEW sub-screen of the record's
// lines (PRIMARY ... SAME), end to end with korcmp and headless korspl:
// while a header is only shown (the first record, a find, next, prev)
// the sub-screen runs without modes, and its area must hold that
// header's own lines, never what the lines' record buffers held last.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/runtime/screen/headless_korspl.h"
#include "tests/support/install.h"
#include "tests/support/run.h"

namespace {

using kor_test::RunResult;

constexpr const char *kObjects =
    "OBJECT hdr TYPE INDEXED FILE \"hdr\" RECORD hno PIC 9(3) hname PIC X(6) END-RECORD KEY hno UNIQUE\n"
    "OBJECT ln TYPE INDEXED FILE \"ln\" RECORD lno PIC 9(3) lseq PIC 9(2) ltext PIC X(6) END-RECORD\n"
    "  KEY lno lseq UNIQUE\n";

struct KorsplSubScreen : HeadlessKorspl {
  // Headers 1, 2 and 3: 1 has three lines, 2 none, 3 one.
  void SetUp() override {
    std::string mk = std::string(kObjects) + "PROCEDURE main\nOPEN hdr CREATE\nOPEN ln CREATE\n";
    const char *names[] = {"Alpha", "Beta", "Gamma"};
    for (int h = 1; h <= 3; ++h) {
      char line[80];
      std::snprintf(line, sizeof line, "SET hno = %d\nSET hname = \"%s\"\nINSERT hdr\n", h, names[h - 1]);
      mk += line;
    }
    const struct { int no, seq; const char *text; } lines[] = {{1, 1, "A1"}, {1, 2, "A2"}, {1, 3, "A3"}, {3, 1, "C1"}};
    for (const auto& l : lines) {
      char line[80];
      std::snprintf(line, sizeof line, "SET lno = %d\nSET lseq = %d\nSET ltext = \"%s\"\nINSERT ln\n", l.no,
                    l.seq, l.text);
      mk += line;
    }
    compile("mk", mk + "CLOSE hdr\nCLOSE ln\nEND-PROCEDURE\n");
    dir.write("keys", "");
    RunResult r = run({"korspl", "-b", "mk"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    orders("ALLOWED find next prev ALWAYS-SHOW", "DISPLAY hname @ 2,20\n");
  }
  // The header screen (its options, and what stands after the order
  // number) running the lines' sub-screen in its body.
  void orders(const std::string& options, const std::string& fields) {
    compile("orders", std::string(kObjects) + "SCREEN main PRIMARY hdr " + options + "\n" +
                          "ACCEPT hno @ 2,10 PROMPT 'Order'\n" + fields +
                          "SET lno = hno\n"
                          "DO items\n"
                          "END-SCREEN\n"
                          "SCREEN items PRIMARY ln SAME lno REVIEW OCCURS 2 ALLOWED entry next-scr prev-scr\n"
                          "ACCEPT lseq @ 5,3 PROMPT 'Seq'\n"
                          "ACCEPT ltext @ 5,8 PROMPT 'Text'\n"
                          "END-SCREEN\n");
  }
  // The screen as the dump shows it after each step of keys ("dump out"
  // follows each), and the run's messages in err.
  std::vector<std::string> dumps(const std::string& keys, std::string& err) {
    dir.write("keys", keys + "key esc\n");
    RunResult r = run({"korspl", "orders"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    err = r.err;
    return kor_test::split_dumps(kor_test::read_file(dir.file("out")));
  }
  // Row r (from 1) of the window's cells, without trailing blanks.
  static std::string cells(const std::string& dump, int r) {
    size_t at = dump.find('\n') + 1;
    for (int i = 1; i < r && at != std::string::npos; ++i) at = dump.find('\n', at) + 1;
    std::string line = dump.substr(at + 1, dump.find('\n', at) - at - 1);
    return line.substr(0, line.find_last_not_of(' ') + 1);
  }
};

TEST_F(KorsplSubScreen, AShownHeaderShowsItsOwnLines) {
  struct Step {
    const char *name, *keys, *header, *first, *second;
  } steps[] = {
      {"the first header as the screen starts", "", "   Order   1       Alpha", "   1   A1", "   2   A2"},
      {"next: a header without lines leaves the area empty", "key down\n", "   Order   2       Beta", "", ""},
      {"next: one line, the second row empty", "key down\n", "   Order   3       Gamma", "   1   C1", ""},
      {"find of the first header", "key enter\nline 1\n", "   Order   1       Alpha", "   1   A1", "   2   A2"},
      {"prev from the second header", "key down\nkey up\n", "   Order   1       Alpha", "   1   A1", "   2   A2"},
  };
  std::string keys;
  for (const Step& s : steps) keys += std::string(s.keys) + "dump out\n";
  std::string err;
  std::vector<std::string> d = dumps(keys, err);
  ASSERT_EQ(d.size(), sizeof steps / sizeof steps[0]) << err;
  for (size_t i = 0; i < d.size(); ++i) {
    SCOPED_TRACE(steps[i].name);
    EXPECT_EQ(cells(d[i], 2), steps[i].header) << d[i];
    EXPECT_EQ(cells(d[i], 4), "  Seq  Text") << d[i];
    EXPECT_EQ(cells(d[i], 5), steps[i].first) << d[i];
    EXPECT_EQ(cells(d[i], 6), steps[i].second) << d[i];
  }
  // Only the headers are paged: the lines' area tells of no end of a list.
  EXPECT_HAS_NOT(err, "At end");
}

// The lines' sub-screen run with its modes from a correction of the
// header draws its own mode line over the header's; when it ends, its
// buttons go and the header's mode line is whole again.
TEST_F(KorsplSubScreen, TheHeadersModeLineComesBackAfterTheLines) {
  orders("ALLOWED find correct next prev ALWAYS-SHOW NO-OK-CANCEL", "ACCEPT hname @ 2,20 PROMPT 'Name'\n");
  std::string err;
  // Correct: both header fields kept, the lines' mode loop, Escape out of
  // it; the corrected header is written and its loop waits again.
  std::vector<std::string> d = dumps("dump out\ntext c\nkey enter\nkey enter\ndump out\nkey esc\ndump out\n", err);
  ASSERT_EQ(d.size(), 3u) << err;
  EXPECT_EQ(cells(d[0], 23), " Find Correct") << d[0];
  EXPECT_EQ(cells(d[1], 23).substr(0, 6), " Entry") << d[1];
  EXPECT_EQ(cells(d[2], 23), " Find Correct") << d[2];
  EXPECT_EQ(cells(d[2], 5), "   1   A1") << d[2];
}

}  // namespace

// The lines' mode line is shorter than the header's, whose buttons stay
// on the row while its correction runs (NO-OK-CANCEL): the lines own the
// whole row, so none of the header's buttons is left beside their own;
// after the lines the header's mode line is back whole.
TEST_F(KorsplSubScreen, TheLinesModeLineLeavesNoneOfTheHeadersButtons) {
  orders("ALWAYS-SHOW NO-OK-CANCEL", "ACCEPT hname @ 2,20 PROMPT 'Name'\n");
  std::string err;
  std::vector<std::string> d = dumps("dump out\ntext c\nkey enter\nkey enter\ndump out\nkey esc\ndump out\n", err);
  ASSERT_EQ(d.size(), 3u) << err;
  EXPECT_EQ(cells(d[0], 23), " Find Entry Correct Remove") << d[0];
  EXPECT_EQ(cells(d[1], 23), " Entry") << d[1];
  for (const char *gone : {"Find\n", "Correct\n", "Remove\n"}) EXPECT_HAS_NOT(d[1], gone);
  EXPECT_HAS(d[1], " 22 1 1 5 0x20001000 Entry\n");  // the lines' own, at the row's start
  EXPECT_EQ(cells(d[2], 23), " Find Entry Correct Remove") << d[2];
}
