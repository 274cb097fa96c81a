// The customisation grammar over plain texts: blocks and entries, every
// kind of keyword value, the messages of faulty lines, and the binding of
// triggers at the end of a block.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/screen/custom/custom_parse.h"
#include "tests/support/recording_services.h"

namespace {

using kor::custom_list;
using kor::custom_node;

// Parses texts into lists and records the messages shown on the way through services. The
// destructor frees what the last parse left, so a test that parses case after case must free the
// lists itself in between.
struct Parsed : ::testing::Test {
  kor_test::RecordingServices services;
  custom_list *lists = nullptr;
  std::string path;
  ~Parsed() override { kor::free_screen_custom({lists, path}); }

  // Returns the head of the lists, which is the newest block, or null when no block was made.
  custom_list *parse(const std::string& text, const std::string& file = "/q/prog.qvd") {
    kor::parse_custom_text({lists, path}, file, text.c_str());
    return lists;
  }
  // The one node of a single-block, single-entry text.
  custom_node& node_of(const std::string& entry, const std::string& kind = "display") {
    parse("screen s\n{\n" + kind + "\n{\n" + entry + "\n}\n}\n");
    EXPECT_TRUE(lists && lists->first);
    // The reference is good only until the lists are freed. Tests that loop free them before the
    // next call, never while still reading the node.
    return *lists->first;
  }
  // Each recorded call reads "display_message|" followed by the text.
  std::vector<std::string> messages() const { return services.screen.calls_of("display_message"); }
};

// A null list counts as 0 nodes.
size_t count_nodes(const custom_list *l) {
  size_t n = 0;
  for (const custom_node *c = l ? l->first : nullptr; c; c = c->next) ++n;
  return n;
}

TEST_F(Parsed, ColoursByNameNumberAndUnknownWord) {
  // A stored colour has bit 15 set, then five bits each of red, green and blue; 0 means none.
  // Numbers carry red in the low byte: 255 is full red, 255 >> 3 = 31, and 0x8000 | 31 << 10 =
  // 0xFC00. 16711680 is 0xFF0000, full blue, giving 0x801F. Unknown words and negative numbers
  // give 0.
  struct {
    const char *value;
    uint16_t fg, bg;
  } cases[] = {
      {"red/white", 0xFC00, 0xFFFF},  {" navy / yellow ", 0x8010, 0xFFE0},
      {"16711680", 0x801F, 0},        {"255/65280", 0xFC00, 0x83E0},
      {"mauve", 0, 0},                {"-5/fushia", 0, 0xFC1F},
  };
  for (const auto& c : cases) {
    // Frees the previous case, so that lists->first belongs to this one.
    kor::free_screen_custom({lists, path});
    custom_node& n = node_of(std::string("colour = ") + c.value);
    EXPECT_EQ(n.foreground, c.fg) << c.value;
    EXPECT_EQ(n.background, c.bg) << c.value;
  }
  // Unlike a bad scale, an unknown colour is dropped without a message.
  EXPECT_TRUE(messages().empty());
}

TEST_F(Parsed, AttributeWords) {
  // The bits of the words are joined: the five words of the last case give the five bits of
  // 0x3E00. A single word can set two, as left does with 0x000C. The unknown "sparkly" adds
  // nothing, and blanks around a word do not matter.
  struct {
    const char *value;
    int bits;
  } cases[] = {
      {"bold, italic, sparkly", 0x0030}, {"underlined,inverse", 0x0180},
      {" left ", 0x000C},                {"prompt, data, fixed, sunken, background", 0x3E00},
  };
  for (const auto& c : cases) {
    kor::free_screen_custom({lists, path});
    EXPECT_EQ(node_of(std::string("attributes = ") + c.value).attributes, c.bits) << c.value;
  }
}

TEST_F(Parsed, TextsNumbersFlagsAndCoordinates) {
  // One accept entry with nearly every kind of value: quoted and bare texts, pairs of numbers, and
  // flags given as true, false and yes.
  parse(
      "screen orders\n{\naccept\n{\n"
      "  name = \"cust.name\"\n  tag = 12\n  orig_coordinate = 5, 10\n  coordinate = 6,11\n"
      "  title_coordinate = 4,2\n  title = 'Customer''s name'\n  picture = X(30)\n"
      "  helpline = Who\n  filter = > 3\n  column_number = 4\n  readonly = true\n"
      "  suppress = false\n  add = yes\n  scale = 150\n  text=plain  value\n"
      "}\n}\n");
  ASSERT_TRUE(lists);
  EXPECT_EQ(lists->name, "orders");
  const custom_node& n = *lists->first;
  EXPECT_EQ(n.kind, kor::ck_accept);
  EXPECT_EQ(n.name, "cust.name");
  EXPECT_EQ(n.tag, 12);
  EXPECT_EQ(n.orig_row, 5);
  EXPECT_EQ(n.orig_column, 10);
  EXPECT_EQ(n.row, 6);
  EXPECT_EQ(n.column, 11);
  EXPECT_EQ(n.title_row, 4);
  // The outer quotes go, and a doubled quote inside them stands for one.
  EXPECT_EQ(n.title, "Customer's name");
  // Pictures are stored in lower case, so X(30) comes out as x(30).
  EXPECT_EQ(n.picture, "x(30)");
  EXPECT_EQ(n.help_line, "Who");
  EXPECT_EQ(n.filter, "> 3");
  EXPECT_EQ(n.column_number, 4);
  // "yes" counts like "true", while "suppress = false" leaves its flag unset.
  EXPECT_EQ(n.flags, kor::cf_read_only | kor::cf_add);
  EXPECT_EQ(n.scale, 150);
  // An unquoted text keeps the blanks inside it.
  EXPECT_EQ(n.text, "plain  value");
  EXPECT_TRUE(messages().empty());
}

TEST_F(Parsed, DefaultNamesAFieldOnlyUnquotedAndNotANumber) {
  // A bare word, dotted or subscripted, is taken as a field's name. Quotes, a number (also a
  // negative or decimal one) or a blank inside make it a plain value.
  struct {
    const char *value;
    bool names;
  } cases[] = {{"today", true},   {"cust.name", true},  {"item[2]", true},
               {"\"today\"", false}, {"'cust.name'", false}, {"42", false},
               {"-1.5", false},  {"two words", false}};
  for (const auto& c : cases) {
    kor::free_screen_custom({lists, path});
    custom_node& n = node_of(std::string("default = ") + c.value, "accept");
    EXPECT_EQ((n.flags & kor::cf_default_name) != 0, c.names) << c.value;
  }
}

TEST_F(Parsed, ScaleOutsideItsRangeIsReportedAndDropped) {
  // 20 is refused, while the 150 of an earlier test is accepted. The value stays 0 and the rest of
  // the entry survives.
  custom_node& n = node_of("scale = 20");
  EXPECT_EQ(n.scale, 0);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "display_message|(line 5) Scaling factor invalid: /q/prog.qvd");
}

TEST_F(Parsed, AllowedThenDisallowedLeavesNeither) {
  // The second of the two keywords clears the flag set by the first, instead of replacing it.
  custom_node& n = node_of("allowed = A,B\ndisallowed = C", "accept");
  EXPECT_EQ(n.flags & (kor::cf_allowed | kor::cf_disallowed), 0u);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0],
            "display_message|Screen cust: Can't have both allowed and disallowed for same field");
  kor::free_screen_custom({lists, path});
  // The shorter keyword "disallow" works as well. Its list is kept in run with the quotes still
  // on.
  EXPECT_EQ(node_of("disallow = 'x'", "accept").flags, kor::cf_disallowed);
  EXPECT_EQ(lists->first->run, "'x'");
}

TEST_F(Parsed, TriggerPointsAndTypes) {
  // The first number of each sum stands for the trigger point, the others for the type. "command"
  // is 0x10 | 0x80 and "windows" 0x10 | 0x40; their forms with status lack the 0x10.
  struct {
    const char *point, *type;
    uint32_t flags;
  } cases[] = {
      {"before_accept", "korvel", 0x20000 | 0x20},
      {"screen_load", "command", 0x80000 | 0x10 | 0x80},
      {"confirmed", "export_data_grid", 0x4000 | 0x4},
      {"on_help", "windows", 0x100 | 0x10 | 0x40},
      {"option", "unix_with_status", 0x800 | 0x80},
      {"validate_mode", "windows_with_status", 0x400 | 0x40},
  };
  for (const auto& c : cases) {
    kor::free_screen_custom({lists, path});
    custom_node& n = node_of(std::string("trigger_point = ") + c.point + "\ntype = " + c.type +
                             "\nrun = prog \"a b\" cust.name", "trigger");
    EXPECT_EQ(n.kind, kor::ck_trigger);
    EXPECT_EQ(n.flags, c.flags) << c.point << " " << c.type;
    // The command is stored as written, inner quotes included, so that it can be split into
    // arguments later on.
    EXPECT_EQ(n.run, "prog \"a b\" cust.name");
  }
  EXPECT_TRUE(messages().empty());
}

TEST_F(Parsed, BlocksAndEntries) {
  // Menu and procedure blocks carry no name. The screen block has four entries, two of them
  // windows, and one of a kind that does not exist.
  parse(
      "menu\n{\noption\n{\ntext = One\n}\n}\n"
      "procedure\n{\n}\n"
      "screen s\n{\nwindow\n{\nwindow_size = 10,40\n}\nmode\n{\nname = add\n}\n"
      "window\n{\ntitle = Wide\n}\nfrobnicate\n{\n}\n}\n");
  ASSERT_TRUE(lists);
  // Newest first.
  EXPECT_EQ(lists->name, "s");
  ASSERT_TRUE(lists->next && lists->next->next);
  EXPECT_EQ(lists->next->name, "");
  EXPECT_EQ(lists->next->next->name, "");
  EXPECT_EQ(lists->next->next->first->kind, kor::ck_option);
  // Four entries give three nodes, as the second window adds its title to the node of the first.
  ASSERT_EQ(count_nodes(lists), 3u);
  const custom_node *w = lists->first;
  EXPECT_EQ(w->kind, kor::ck_window);
  // A window's size is kept in the fields that hold the original place in other kinds.
  EXPECT_EQ(w->orig_row, 10);
  EXPECT_EQ(w->orig_column, 40);
  EXPECT_EQ(w->title, "Wide");
  EXPECT_EQ(w->next->kind, kor::ck_mode);
  // An unknown kind still gets a node, which takes in its braces, and it causes no message.
  EXPECT_EQ(w->next->next->kind, kor::ck_unknown);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Parsed, ScreenWithoutNameIsASyntaxError) {
  parse("screen\n{\n}\n");
  // No block is opened. The braces that follow belong to nothing, but they add no second message.
  EXPECT_EQ(lists, nullptr);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "display_message|(line 1) Invalid/unknown Screen Cust entry: screen");
}

TEST_F(Parsed, OnlyTheFirstSyntaxErrorOfAFileIsReported) {
  // Comments and blank lines count for the line number.
  parse(
      "# made by hand\n\nscreen s\n{\ndisplay\n{\nsuppress\ntag = 3\nshade = 4\n}\n}\n");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "display_message|(line 7) Invalid/unknown Screen Cust entry: suppress");
  // The correct line between the two faulty ones still takes effect.
  EXPECT_EQ(lists->first->tag, 3);
  EXPECT_EQ(lists->first->flags, 0u);
}

TEST_F(Parsed, FaultyLinesAreDroppedAndLoadingGoesOn) {
  // In turn: an entry where the block's brace is due, a keyword before the entry's brace, an
  // unknown trigger type, a window keyword inside a display, and a word outside every block.
  struct {
    const char *text;
    const char *reported;
  } cases[] = {
      {"screen s\ndisplay\n{\n}\n", "(line 2) Invalid/unknown Screen Cust entry: display"},
      {"screen s\n{\ndisplay\ntag = 1\n}\n", "(line 4) Invalid/unknown Screen Cust entry: tag = 1"},
      {"screen s\n{\ntrigger\n{\ntype = shell\n}\n}\n",
       "(line 5) Invalid/unknown Screen Cust entry: type = shell"},
      {"screen s\n{\ndisplay\n{\nwindow_size = 1,2\n}\n}\n",
       "(line 5) Invalid/unknown Screen Cust entry: window_size = 1,2"},
      {"blah\n", "(line 1) Invalid/unknown Screen Cust entry: blah"},
  };
  for (const auto& c : cases) {
    kor::free_screen_custom({lists, path});
    // Recorded calls would otherwise pile up, and the count of one message would fail from the
    // second case on.
    services.screen.calls.clear();
    parse(c.text);
    ASSERT_EQ(messages().size(), 1u) << c.text;
    EXPECT_EQ(messages()[0], std::string("display_message|") + c.reported);
  }
}

TEST_F(Parsed, UnterminatedQuoteRunsToTheEnd) {
  // The missing end quote is no error, and the blanks inside are kept.
  EXPECT_EQ(node_of("text = \"open  ended").text, "open  ended");
}

TEST_F(Parsed, LongPlainLineIsCutAndItsRestDropped) {
  std::string value(600, 'v');
  // "title = " takes 8 characters, so a line cut at kCustomLineMax holds kCustomLineMax - 8
  // characters of the value. The brace is the first one past the cut. Were the rest read as a new
  // line, it would close the entry and lose "tag = 9".
  value[kor::kCustomLineMax - 8] = '}';  // would close the entry if read as a line
  std::string text = "screen s\n{\ndisplay\n{\ntitle = " + value + "\ntag = 9\n}\n}\n";
  // The cut belongs to reading from a file, so this test needs a real stream. A tmpfile disappears
  // when it is closed.
  std::FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  // Writing leaves the position at the end, where the parser would find nothing.
  std::rewind(f);
  kor::parse_custom_file({lists, path}, "/q/long.qvd", f);
  std::fclose(f);
  ASSERT_TRUE(lists && lists->first);
  EXPECT_EQ(lists->first->title.size(), kor::kCustomLineMax - 8);
  EXPECT_EQ(lists->first->tag, 9);
  EXPECT_EQ(count_nodes(lists), 1u);
  EXPECT_TRUE(messages().empty());
}

TEST_F(Parsed, FieldTriggersGetAnAcceptNode) {
  // Only qty has an accept entry. The triggers for price and note refer to fields without one, so
  // a node is made for each of these when the block ends.
  parse(
      "screen s\n{\naccept\n{\nname = qty\n}\n"
      "trigger\n{\ntrigger_point = before_accept\nname = qty\nrun = x\n}\n"
      "trigger\n{\ntrigger_point = before_accept\nname = price\ntag = 4\nrun = x\n}\n"
      "trigger\n{\ntrigger_point = on_help\nname = note\nrun = x\n}\n}\n");
  custom_node *price = kor::find_custom_node(lists, kor::ck_accept, "price", nullptr, 0, 0, 0);
  ASSERT_TRUE(price);
  EXPECT_EQ(price->tag, 4);
  // A before_accept trigger leaves a single blank as the default, whereas the on_help trigger of
  // note leaves it empty.
  EXPECT_EQ(price->default_value, " ");
  custom_node *note = kor::find_custom_node(lists, kor::ck_accept, "note", nullptr, 0, 0, 0);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->default_value, "");
  EXPECT_EQ(lists->first, note);  // made ones go first
  custom_node *qty = kor::find_custom_node(lists, kor::ck_accept, "qty", nullptr, 0, 0, 0);
  ASSERT_TRUE(qty);
  // An accept entry that was already there gets the blank default too.
  EXPECT_EQ(qty->default_value, " ");
  // One accept and three triggers from the text, and two made accepts.
  EXPECT_EQ(count_nodes(lists), 6u);
}

TEST_F(Parsed, KorvelDisplayTriggersBindToAddedDisplays) {
  // The first two displays have a place but no tag, the third has a tag. The korvel triggers find
  // them by orig_coordinate, by coordinate and by tag. The command trigger shares the place 8,9
  // with one of them and must stay unbound.
  parse(
      "screen s\n{\n"
      "display\n{\nadd = true\ncoordinate = 3,4\n}\n"
      "display\n{\nadd = true\ncoordinate = 8,9\n}\n"
      "display\n{\nadd = true\ntag = 77\n}\n"
      "trigger\n{\ntrigger_point = display\ntype = korvel\norig_coordinate = 3,4\nrun = p\n}\n"
      "trigger\n{\ntrigger_point = display\ntype = korvel\ncoordinate = 8,9\nrun = q\n}\n"
      "trigger\n{\ntrigger_point = display\ntype = korvel\ntag = 77\nrun = r\n}\n"
      "trigger\n{\ntrigger_point = display\ntype = command\ncoordinate = 8,9\nrun = s\n}\n"
      "}\n");
  std::vector<custom_node *> d, t;
  // Splits the nodes by kind and keeps their list order, so the indexes below follow the order in
  // the text.
  for (custom_node *n = lists->first; n; n = n->next) (n->kind == kor::ck_display ? d : t).push_back(n);
  ASSERT_EQ(d.size(), 3u);
  ASSERT_EQ(t.size(), 4u);
  // Displays without a tag get made-up ones, counting down from 55536. The trigger gets the same
  // number, which ties the two together. A tag from the text, like 77, stays.
  EXPECT_EQ(d[0]->tag, 55536);
  EXPECT_EQ(d[1]->tag, 55535);
  EXPECT_EQ(d[2]->tag, 77);
  for (custom_node *n : d) EXPECT_EQ(n->flags, kor::cf_add | kor::tp_display);
  EXPECT_EQ(t[0]->tag, 55536);
  // This trigger gave only orig_coordinate, and its row has been filled in as well.
  EXPECT_EQ(t[0]->row, 3);
  EXPECT_EQ(t[1]->tag, 55535);
  EXPECT_EQ(t[2]->tag, 77);
  // Only the korvel type is bound, so no tag was given out here.
  EXPECT_EQ(t[3]->tag, 0);
}

}  // namespace
