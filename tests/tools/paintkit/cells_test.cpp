// The cell stacks of a paint grid (the newest entry on top, the report
// painter's entries at the bottom), the grid of cells of a given size,
// and the completion of a field definition's type.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tools/paintkit/cells.h"
#include "tools/paintkit/field_def.h"
#include "tools/paintkit/kit_hooks.h"

namespace {

namespace pk = kor::paint;

TEST(CellStack, TheNewestEntryIsOnTopAndPopsFirst) {
  pk::PaintCell cell;
  // The numbers after the code are row, column and length.
  pk::cell_push(cell, 0x2001, 3, 4, 5);
  pk::cell_push(cell, 0x4002, 3, 2, 8);
  EXPECT_EQ(cell.count(), 2);
  EXPECT_EQ(pk::cell_top(cell), 0x4002);
  EXPECT_EQ(cell.head().column, 2);
  EXPECT_EQ(cell.head().length, 8);
  EXPECT_EQ(cell.tail().code, 0x2001);
  // A pop answers how many entries are left, so 0 means the last one has just gone, and only -1
  // says that there was nothing to take.
  EXPECT_EQ(pk::cell_pop(cell), 1);
  EXPECT_EQ(pk::cell_top(cell), 0x2001);
  EXPECT_EQ(pk::cell_pop(cell), 0);
  EXPECT_EQ(pk::cell_pop(cell), -1);
}

TEST(CellStack, APushOfACodeAlreadyThereKeepsItsPlace) {
  pk::PaintCell cell;
  pk::cell_push(cell, 0x2001, 0, 0, 1);
  pk::cell_push(cell, 0x1000, 0, 0, 1);
  // Compared on the low 16 bits.
  pk::cell_push_unique(cell, 0x12001, 0, 0, 1);
  EXPECT_EQ(cell.count(), 2);
  EXPECT_EQ(pk::cell_top(cell), 0x1000);
  pk::cell_push_unique(cell, 0x0800, 0, 0, 1);
  EXPECT_EQ(pk::cell_top(cell), 0x0800);
}

TEST(CellStack, RotateSendsTheTopToTheBottom) {
  pk::PaintCell cell;
  // From top to bottom the stack is now 3, 2, 1. One turn gives 2, 1, 3, and two more give 1, 3, 2
  // and then 3, 2, 1, the order it began with.
  for (int code : {1, 2, 3}) pk::cell_push(cell, code, 0, 0, 1);
  pk::cell_rotate(cell, 1);
  EXPECT_EQ(pk::cell_top(cell), 2);
  EXPECT_EQ(cell.tail().code, 3);
  pk::cell_rotate(cell, 2);
  EXPECT_EQ(pk::cell_top(cell), 3);
  pk::PaintCell one;
  pk::cell_push(one, 9, 0, 0, 1);
  // With a single entry top and bottom are the same, so any number of turns leaves it in place.
  pk::cell_rotate(one, 5);
  EXPECT_EQ(pk::cell_top(one), 9);
}

TEST(CellStack, TheReportPainterAppendsAtTheBottom) {
  pk::PaintCell cell;
  pk::cell_append(cell, 0x1001);
  pk::cell_append(cell, 0x2002);
  // The first entry appended stays on top, the reverse of a push. Row, column and length are left
  // at 0.
  EXPECT_EQ(pk::cell_top(cell), 0x1001);
  EXPECT_EQ(cell.tail().code, 0x2002);
  EXPECT_EQ(cell.tail().length, 0);
  EXPECT_EQ(cell.tail().row, 0);
  EXPECT_EQ(cell.tail().column, 0);
  pk::cell_clear(cell);
  EXPECT_TRUE(cell.empty());
}

TEST(CellStack, TheTopOfAnEmptyStackEndsTheProgram) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  // Output still in the buffer would be copied by fork() and could come out a second time, in the
  // child's pipe, where the text is compared exactly.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    pk::PaintCell cell;
    pk::cell_top(cell);
    // Reached only if cell_top() returns. The exit code is then 0 and the check for 255 fails.
    _exit(0);
  }
  // The parent must give up its own writing end, or read() would never report the end of the file
  // and the loop below would wait forever.
  close(out[1]);
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(text, "\n\aQueue is emtpy");
}

TEST(CellGrid, TakesItsSize) {
  // Rows come first, then columns. Both count from 0, so the last cell of a 23 by 132 grid is 22,
  // 131.
  pk::CellGrid screen(23, 132), report(176, 180);
  EXPECT_TRUE(screen.inside(22, 131));
  EXPECT_FALSE(screen.inside(23, 0));
  EXPECT_FALSE(screen.inside(0, 132));
  EXPECT_TRUE(report.inside(175, 179));
  // The last cell of the larger grid is used, so a clear() that stopped at a smaller size would be
  // caught.
  pk::cell_push(report.at(175, 179), 5, 175, 179, 1);
  report.clear();
  EXPECT_TRUE(report.at(175, 179).empty());
}

struct TypeCase {
  // A 0 in the letter or the type means that it was not given and has to be filled in.
  char letter;
  kor::type_word type;
  char want_letter;
  kor::type_word want_type;
};

class DefaultFieldType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(DefaultFieldType, FillsWhatIsMissing) {
  pk::FieldDef f;
  f.letter = GetParam().letter;
  f.type = GetParam().type;
  pk::default_field_type(f);
  EXPECT_EQ(f.letter, GetParam().want_letter);
  EXPECT_EQ(f.type, GetParam().want_type);
}

// A type alone gets its letter from its value: 12 gives 'A' and 0x10A0 gives 'N'. A letter alone
// gets that letter's default type, 40 for 'A' and 'S'. When both are given nothing changes, and
// the pair is not checked for sense: 'Z' with 0x1040 passes through.
INSTANTIATE_TEST_SUITE_P(Cases, DefaultFieldType,
                         ::testing::Values(TypeCase{0, 0x10A0, 'N', 0x10A0},
                                           TypeCase{0, 12, 'A', 12},
                                           TypeCase{'A', 0, 'A', 40},
                                           TypeCase{'S', 0, 'S', 40},
                                           TypeCase{'D', 0, 'D', 0x40C0},
                                           TypeCase{'N', 0, 'N', 0x45C4},
                                           TypeCase{'1', 0, '1', 0x45C4},
                                           TypeCase{'Z', 0x1040, 'Z', 0x1040}));

}  // namespace
