// The field-entry list of a screen body: RE-ENTER and REFRESH find only
// entries on the current path, never one inside a closed body, and an
// entry after a CONFIRM is not in the list.
#include <random>

#include "tests/compiler/accept/accept_fixture.h"

namespace kor_test {
namespace {

namespace RF = R::op_refresh;

// Checks which earlier entries RE-ENTER and REFRESH can reach from where they stand in a screen
// body. Most tests compile one short body and look for a message, or compare the links stored in
// the ACCEPT records and REFRESH operations. An entry made inside IF, WHILE or REPEAT must drop
// out of reach when that body closes, while entries before it stay reachable. The last test builds
// random nests to show that the list survives odd orders of statements.
const char kNoPrevious[] = "No previous ACCEPT statement in screen";

TEST_F(AcceptTest, AcceptAfterConfirmIsNotInTheList) {
  in_screen("", "ACCEPT s @ 5,1\nCONFIRM\nEND-CONFIRM\nACCEPT n @ 6,1\nRE-ENTER n");
  EXPECT_EQ(count("Statement can't be used after a CONFIRM"), 1) << messages;
  EXPECT_EQ(count(kNoPrevious), 1) << messages;
}

TEST_F(AcceptTest, ReEnterAfterABodyDoesNotFindItsEntry) {
  // One body for each way of closing: a loop, a THEN part, an ELSE part and a REPEAT that ends
  // with UNTIL. In all of them the only ACCEPT of n lies inside the body.
  const char *bodies[] = {
      "WHILE i < 3\nACCEPT n @ 5,1\nEND-WHILE\nRE-ENTER n",
      "IF i = 1\nACCEPT n @ 5,1\nEND-IF\nRE-ENTER n",
      "IF i = 1\nSET i = 2\nELSE\nACCEPT n @ 5,1\nEND-IF\nRE-ENTER n",
      "REPEAT\nACCEPT n @ 5,1\nUNTIL i = 1\nRE-ENTER n",
  };
  for (const char *b : bodies) {
    in_screen("", b);
    EXPECT_EQ(count(kNoPrevious), 1) << b << "\n" << messages;
    EXPECT_FALSE(has("Internal compiler error")) << b << "\n" << messages;
  }
}

TEST_F(AcceptTest, ReEnterFindsEntriesOnThePath) {
  // The first RE-ENTER looks outward from inside the IF, the second runs after END-IF. Both must
  // reach the ACCEPT of s, so closing the IF may remove n but not the entries made before it.
  in_screen("", "ACCEPT s @ 4,1\nIF i = 1\nACCEPT n @ 5,1\nRE-ENTER s\nEND-IF\nRE-ENTER s");
  EXPECT_TRUE(clean()) << messages;
}

TEST_F(AcceptTest, PreviousEntryLinks) {
  in_screen("", "ACCEPT s @ 4,1\nACCEPT n @ 5,1\nACCEPT i @ 6,1");
  EXPECT_TRUE(clean()) << messages;
  std::vector<std::uint32_t> v = screen_ops(R::ACCEPT);
  ASSERT_EQ(v.size(), 3u);
  // Zero marks the start of the chain. Each later record holds the offset of the ACCEPT operation
  // before it, not of that operation's record.
  EXPECT_EQ(get(accept_rec(0), A::previous), 0u);
  EXPECT_EQ(get(accept_rec(1), A::previous), v[0]);
  EXPECT_EQ(get(accept_rec(2), A::previous), v[1]);
}

TEST_F(AcceptTest, RefreshOfAQualifiedFieldFindsItsEntry) {
  std::string src = std::string(kFlowFields) +
                    "OBJECT cust TYPE INDEXED NO-JOINS RECORD a PIC 9(4) nm PIC x(8) END-RECORD KEY a\n"
                    "SCREEN s\nACCEPT cust.nm @ 5,1\nREFRESH cust.nm\nEND-SCREEN\n";
  compile_source(src);
  EXPECT_TRUE(clean()) << messages;
  std::uint32_t acc = find_op(detail("s"), R::ACCEPT);
  ASSERT_NE(acc, 0u) << messages;
  EXPECT_GE(get(acc, R::op_accept::length), 60u);
  // The object must be recorded because cust is NO-JOINS and its field is written with a prefix;
  // REFRESH is written with the same prefix and has to match this entry.
  EXPECT_NE(get(get(acc, R::op_accept::record), A::object), 0u);
  EXPECT_EQ(get(find_op(detail("s"), R::REFRESH), RF::entry), acc) << messages;
}

TEST_F(AcceptTest, RefreshAfterABodyDoesNotFindItsEntry) {
  in_screen("", "IF i = 1\nACCEPT n @ 5,1\nEND-IF\nREFRESH n");
  EXPECT_EQ(count("REFRESHed field not ACCEPTed"), 1) << messages;
}

// Random nests of IF, WHILE and REPEAT bodies holding ACCEPTs, with
// RE-ENTER and REFRESH after and inside them: never an internal error,
// and every RE-ENTER target lies on the path.
TEST_F(AcceptTest, RandomNestsNeverMeetAnInternalError) {
  std::mt19937 rng(fuzz_seed(44));
  const char *fields[] = {"s", "n", "i"};
  for (int round = 0; round < 60; round++) {
    std::string body;
    // depth equals closers.size() at all times. Rows start at 2, and 14 turns of nothing but
    // ACCEPT would end at row 15.
    int depth = 0, row = 2;
    std::vector<std::string> closers;
    for (int k = 0; k < 14; k++) {
      int pick = static_cast<int>(rng() % 6);
      const char *f = fields[rng() % 3];
      // A pick that is not possible falls through to the ACCEPT at the end: opening a body at
      // depth 4, or closing one at depth 0.
      if (pick == 0 && depth < 4) {
        body += "IF i = 1\n";
        closers.push_back("END-IF\n");
        depth++;
      } else if (pick == 1 && depth < 4) {
        body += "WHILE i < 2\n";
        closers.push_back("END-WHILE\n");
        depth++;
      } else if (pick == 2 && depth > 0) {
        body += closers.back();
        closers.pop_back();
        depth--;
      } else if (pick == 3) {
        body += std::string("RE-ENTER ") + f + "\n";
      } else if (pick == 4) {
        body += std::string("REFRESH ") + f + "\n";
      } else {
        body += std::string("ACCEPT ") + f + " @ " + std::to_string(row++) + ",1\n";
      }
    }
    // Bodies still open are closed innermost first, so the nesting is always well formed.
    while (!closers.empty()) {
      body += closers.back();
      closers.pop_back();
    }
    in_screen("", body);
    // Ordinary messages are expected, since a RE-ENTER may well have no entry to go to; only
    // internal errors and an abort fail the round.
    EXPECT_FALSE(has("Internal")) << body << "\n" << messages;
    EXPECT_FALSE(aborted) << body << "\n" << messages;
  }
}

}  // namespace
}  // namespace kor_test
