// Lookups in customisation lists: which keys win, added items never
// match, confirmations fall back to unnamed nodes, triggers by point.
#include <gtest/gtest.h>

#include <string>

#include "runtime/screen/custom/custom_parse.h"
#include "tests/support/recording_services.h"

namespace {

using kor::custom_list;
using kor::custom_node;

struct Lookups : ::testing::Test {
  kor_test::RecordingServices services;
  custom_list *lists = nullptr;
  std::string path;
  // Runs before the members are destroyed, so services still exists while the lists are freed.
  ~Lookups() override { kor::free_screen_custom({lists, path}); }
  void parse(const std::string& text) { kor::parse_custom_text({lists, path}, "/q/p.qvd", text.c_str()); }
};

// Entries of one block, each a kind and its keyword lines.
std::string block(const std::string& name, std::initializer_list<std::pair<const char *, const char *>> entries) {
  // For example, block("s", {{"window", "title = W"}}) gives the lines: screen s, {, window, {,
  // title = W, }, }. Blocks can be joined with + into one text.
  std::string s = "screen " + name + "\n{\n";
  for (const auto& e : entries) s += std::string(e.first) + "\n{\n" + e.second + "\n}\n";
  return s + "}\n";
}

TEST_F(Lookups, ScreensByExactNameNewestFirst) {
  // Two blocks share the name "orders". Both are kept, and the later one is found.
  parse(block("orders", {{"display", "text = old"}}) + block("orders", {{"display", "text = new"}}) +
        block("Items", {}));
  ASSERT_TRUE(kor::find_custom_screen(lists, "orders"));
  EXPECT_EQ(kor::find_custom_screen(lists, "orders")->first->text, "new");
  EXPECT_TRUE(kor::find_custom_screen(lists, "Items"));
  // Neither another case nor a mere prefix of the name counts as a match.
  EXPECT_FALSE(kor::find_custom_screen(lists, "items"));
  EXPECT_FALSE(kor::find_custom_screen(lists, "order"));
}

TEST_F(Lookups, TagBeforeNameBeforeOrigTextBeforeCoordinates) {
  // The entries stand in the reverse order of their strength, so a search that took the first node
  // matching by whatever key would give by-place. The accept with tag 7 is there to show that the
  // kind must fit too.
  parse(block("s", {{"display", "orig_coordinate = 3,4\ntext = by-place"},
                    {"display", "orig_text = Total\ntext = by-text"},
                    {"display", "name = amount\ntext = by-name"},
                    {"display", "tag = 7\ntext = by-tag"},
                    {"display", "tag = 8\nadd = true\ntext = added"},
                    {"accept", "tag = 7\ntext = other-kind"}}));
  custom_list *l = lists;
  // Each case offers several keys at once and names the entry that must win. Tag 9 matches
  // nothing, so the name decides; an empty or null name is passed over. A place needs both row and
  // column, so 3,0 and 0,4 find nothing. Tag 8 belongs to an added item, which the program does
  // not have itself.
  struct {
    const char *name, *orig;
    unsigned tag;
    int row, column;
    const char *found;
  } cases[] = {
      {"amount", "Total", 7, 3, 4, "by-tag"},
      {"amount", "Total", 9, 3, 4, "by-name"},
      {"", "Total", 0, 3, 4, "by-text"},
      {nullptr, nullptr, 0, 3, 4, "by-place"},
      {nullptr, nullptr, 0, 3, 0, nullptr},
      {nullptr, nullptr, 0, 0, 4, nullptr},
      {nullptr, nullptr, 8, 0, 0, nullptr},
      {"nobody", "Nothing", 99, 1, 1, nullptr},
  };
  for (const auto& c : cases) {
    custom_node *n = kor::find_custom_node(l, kor::ck_display, c.name, c.orig, c.tag, c.row, c.column);
    // A null in the table means that no node may be found.
    if (!c.found) {
      EXPECT_EQ(n, nullptr) << c.tag;
    } else {
      ASSERT_NE(n, nullptr) << c.found;
      EXPECT_EQ(n->text, c.found);
    }
  }
  // The same tag 7 gives another node once the kind is accept.
  EXPECT_EQ(kor::find_custom_node(l, kor::ck_accept, nullptr, nullptr, 7, 0, 0)->text, "other-kind");
}

TEST_F(Lookups, ConfirmByModeElseLastUnnamed) {
  // The named entry stands between two unnamed ones, which lets the test tell the first unnamed
  // node from the last.
  parse(block("s", {{"confirm", "text = first"},
                    {"confirm", "name = remove\ntext = named"},
                    {"confirm", "text = last"}}));
  EXPECT_EQ(kor::find_custom_confirm(lists, "remove")->text, "named");
  // A mode without an entry of its own gets the last unnamed node.
  EXPECT_EQ(kor::find_custom_confirm(lists, "correct")->text, "last");
  // Without a mode, whether null or empty, the first unnamed node is the answer instead.
  EXPECT_EQ(kor::find_custom_confirm(lists, nullptr)->text, "first");
  EXPECT_EQ(kor::find_custom_confirm(lists, "")->text, "first");
}

TEST_F(Lookups, WindowBoxAndMessage) {
  // Both boxes give the place 2,3. The first is an added one and must be passed over, though it
  // comes earlier.
  parse(block("s", {{"box", "orig_coordinate = 2,3\nadd = true\ntitle = new"},
                    {"box", "orig_coordinate = 2,3\ntitle = moved"},
                    {"message", "orig_text = Record saved\ntext = Saved."},
                    {"window", "title = W"}}));
  EXPECT_EQ(kor::find_custom_box(lists, 2, 3)->title, "moved");
  // Row and column are not interchangeable.
  EXPECT_EQ(kor::find_custom_box(lists, 3, 2), nullptr);
  EXPECT_EQ(kor::find_custom_message(lists, "Record saved")->text, "Saved.");
  EXPECT_EQ(kor::find_custom_message(lists, ""), nullptr);
  EXPECT_EQ(kor::find_custom_window(lists)->title, "W");
  // A program without customisations has no list, and the lookup accepts that null.
  EXPECT_EQ(kor::find_custom_window(nullptr), nullptr);
}

TEST_F(Lookups, TriggersByPointThenTagNameAndText) {
  // The first screen_load trigger has an empty run and is not the one returned. The three
  // after_accept triggers have one key each, with the name ahead of the tag in the text, so that
  // text order cannot explain the results.
  parse(block("s", {{"trigger", "trigger_point = screen_load\nrun ="},
                    {"trigger", "trigger_point = screen_load\nrun = loaded"},
                    {"trigger", "trigger_point = after_accept\nname = qty\nrun = by-name"},
                    {"trigger", "trigger_point = after_accept\ntag = 5\nrun = by-tag"},
                    {"trigger", "trigger_point = after_accept\norig_text = Qty\nrun = by-text"}}));
  EXPECT_EQ(kor::find_custom_trigger(lists, kor::tp_screen_load, nullptr, nullptr, 0)->run, "loaded");
  EXPECT_EQ(kor::find_custom_trigger(lists, kor::tp_screen_exit, nullptr, nullptr, 0), nullptr);
  // All three keys fit, and the tag wins. With tag 6 the name takes over, and with the unknown
  // name "x" the text does.
  EXPECT_EQ(kor::find_custom_trigger(lists, kor::tp_after_accept, "qty", "Qty", 5)->run, "by-tag");
  EXPECT_EQ(kor::find_custom_trigger(lists, kor::tp_after_accept, "qty", "Qty", 6)->run, "by-name");
  EXPECT_EQ(kor::find_custom_trigger(lists, kor::tp_after_accept, "x", "Qty", 0)->run, "by-text");
  // The name fits, but only at another point, so there is no match.
  EXPECT_EQ(kor::find_custom_trigger(lists, kor::tp_before_accept, "qty", nullptr, 0), nullptr);
}

}  // namespace
