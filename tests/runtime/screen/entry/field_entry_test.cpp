// Field entry over built screens with a mode list, keys and typed texts
// from the recording front end: refused values with the system's own
// messages, empty inputs, lists, customised lists, hints, FILL,
// customised defaults, check boxes, radio mnemonics, SUPPRESS and
// READ-ONLY defaults, and the accept loop's End, arrows and re-entry.
#include "runtime/base/dates/clock.h"
#include "runtime/base/install/regional.h"
#include "runtime/base/install/user.h"
#include <filesystem>

#include "runtime/data/objects/data_services.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/screen/hotkeys/help.h"
#include "runtime/screen/keys.h"
#include "tests/runtime/screen/entry/entry_fixture.h"

namespace {

using namespace entry_test;

constexpr uint16_t kPrice = 0x2000 | (3 << 5) | 2;  // 9(3).99
// Five integer digits, no decimals and no sign bit, so -5 is refused. The S9(5) field further down
// adds 0x0400 to the same bits to allow a sign.
constexpr uint16_t kUnsigned = 0x2000 | (5 << 5);

// A test queues what the user will do with type() and key(), then calls enter() for one field or
// accept_loop() for a run of them. The recording bridge hands out the queue in order, so the queue
// has to match the inputs the code really asks for: a refused value needs one more entry, usually
// Escape, to end the field.
struct FieldEntry : EntryTest {
  uint32_t mode = 0;
  void SetUp() override {
    EntryTest::SetUp();
    mode = b.add_mode("entry", 0x4002);
  }
  // The mode list is added after ready() because it belongs to the running screen frame, not to
  // the table. Allowed and disallowed lists are enforced only when there is one.
  kor::model_window *ready_with_modes(const std::string& custom = "") {
    kor::model_window *w = ready(custom);
    top.modes.push_back(mode);
    top.current_mode = mode;
    return w;
  }
  // What the user does at the next input: types text and presses Enter
  // (text), or presses a key (negative).
  void type(const std::string& text) {
    // The key queued for a text is its length, with the text itself in a second queue. An empty
    // text would queue 0, the same as a plain Enter, so a test that empties a field types one
    // blank instead.
    bridge.keys.push_back(static_cast<int>(text.size()));
    bridge.typed.push_back(text);
  }
  void key(int k) { bridge.keys.push_back(k); }
  std::string boxes() const {
    std::string s;
    // Drops everything up to the first bar of each box and keeps the message. For a box without a
    // bar, find gives npos, npos + 1 wraps to 0, and the whole text is kept.
    for (const std::string& b : model_screen.boxes) s += b.substr(b.find('|') + 1) + "\n";
    return s;
  }
  // In these tests the result is -1 for Escape, 0 for a value left as it was, 1 for a value
  // stored, 2 for a time-out and -5 for a request for the help screen. The default kind 2 takes
  // the default on Enter, while kind 0 keeps the current value.
  int enter(uint32_t op, int mode_kind = 2) {
    return kor::enter_field(decode(op), mode_kind, false, false, false);
  }
};

TEST_F(FieldEntry, RefusedValuesGiveTheSystemsMessages) {
  struct Case {
    const char *typed;
    uint16_t type;
    char letter;
    char date_order;
    const char *message;
  } cases[] = {
      {"12.345", kPrice, 'N', '1', "Maximum decimal places is: 2"},
      {"1234", kPrice, 'N', '1', "Maximum integer places is: 3"},
      {"12a", exec_test::kNum, 'N', '1', "Value must be numeric"},
      {"-5", kUnsigned, 'N', '1', "Value cannot be negative"},
      {"31-02-2001", 0x2080, 'D', '1', "Incorrect number of days in month"},
      {"xx", 0x2080, 'D', '1', "Invalid date - try format of DD/MM/YY"},
      {"xx", 0x2080, 'D', '2', "Invalid date - try format of MM/DD/YY"},
      {"xx", 0x2080, 'D', '3', "Invalid date - try format of YY/MM/DD"},
      {"25:00:00", 0x2100, 'T', '1', "Time is invalid - try format of HH:MM:SS"},
      {"xx", 0x2100, 'J', '1', "Invalid date-time value - try format of DD-MMM-YYYY HH:MM:SS"},
  };
  // The operations are collected here and used after ready_with_modes(), since all fields and
  // records have to be in the table before it is loaded.
  std::vector<uint32_t> ops;
  std::vector<uint32_t> fields;
  for (const Case& c : cases) {
    uint32_t f = b.add_field("f" + std::to_string(fields.size()), c.type, c.letter);
    fields.push_back(f);
    ops.push_back(accept(f, 4, 20));
  }
  // Room after the last field, since each field's first 8 bytes are compared.
  b.add_field("pad1", cases[0].type, cases[0].letter);
  b.add_field("pad2", cases[0].type, cases[0].letter);
  ready_with_modes();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The date order decides which format the message proposes, so xx is typed under all three
    // orders. 31-02-2001 does match the day-first format and fails later, on the number of days.
    kor::regional().date_format = c.date_order;
    model_screen.boxes.clear();
    type(c.typed);
    key(-1);  // then Escape: the refused text stays for correction until then
    // The copy is taken before the input, so the comparison after it shows that a refused value
    // leaves the stored bytes alone.
    std::vector<char> before(place(fields[i]), place(fields[i]) + 8);
    EXPECT_EQ(enter(ops[i]), -1) << c.typed;
    // Exactly one message is expected: the Escape that follows the refusal adds none.
    EXPECT_EQ(boxes(), std::string(c.message) + "\n") << c.typed;
    EXPECT_EQ(std::vector<char>(place(fields[i]), place(fields[i]) + 8), before) << c.typed;
  }
  // The regional settings are shared state, so day-month-year order is put back for the code that
  // runs after this test.
  kor::regional().date_format = '1';
}

TEST_F(FieldEntry, EmptyInputs) {
  uint32_t qty = b.add_field("qty", exec_test::kNum, 'N');
  uint32_t mandatory = accept(qty, 4, 20);
  uint32_t optional = accept(qty, 5, 20, A::OPTIONAL);
  ready_with_modes();
  // 7 is neither empty nor the default, so the checks below can tell a value that was kept from
  // one that was overwritten.
  set_number(qty, 7);
  type(" ");  // an emptied field
  key(-1);
  EXPECT_EQ(enter(mandatory), -1);
  EXPECT_EQ(boxes(), "Field is mandatory\n");
  EXPECT_EQ(number(qty), 7);
  key(0);  // Enter on the default shown
  EXPECT_EQ(enter(optional), 1);
  // The field is OPTIONAL and has no DEFAULT, so Enter in kind 2 stores the empty value, which for
  // a number is 0.
  EXPECT_EQ(number(qty), 0);
  set_number(qty, 7);
  key(0);  // kind 0: Enter keeps the value
  EXPECT_EQ(enter(mandatory, 0), 0);
  EXPECT_EQ(number(qty), 7);
}

TEST_F(FieldEntry, ListsAndCustomisedLists) {
  uint32_t n = b.add_field("n", 0x2000 | 0x0400 | (5 << 5), 'N');  // S9(5)
  uint32_t code = b.add_field("code", 3, 'A');
  uint32_t rec = 0;
  uint32_t op = accept(n, 4, 20, 0, &rec);
  // The entry itself holds the low end, 1, and its high member the other end, 5. 3 lies between
  // them and is refused; 6 lies outside and is stored.
  uint32_t entry = b.add_list_entry(rec, A::disallowed, rc::allowed_value::size, number_chain(1));
  b.set(entry, rc::allowed_value::high, number_chain(5));
  uint32_t listed = accept(code, 5, 20);
  // In a customised list a doubled quote inside quotes stands for one quote, so 'B''C' is the
  // value B'C. The # makes a range: E is taken because it lies between D and F, and G is refused.
  ready_with_modes("accept\n{\nname = code\nallowed = 'A','B''C',D#F\n}\n");
  type("3");
  key(-1);
  EXPECT_EQ(enter(op), -1);
  EXPECT_EQ(boxes(), "Disallowed: 1 -> 5\n");
  model_screen.boxes.clear();
  type("6");
  EXPECT_EQ(enter(op), 1);
  EXPECT_EQ(number(n), 6);
  for (const char *good : {"A", "B'C", "E"}) {
    type(good);
    EXPECT_EQ(enter(listed), 1) << good;
    // An alpha field is padded with blanks to its width of 3, so only as many characters as were
    // typed are compared.
    EXPECT_EQ(text(code).substr(0, std::strlen(good)), good);
  }
  EXPECT_EQ(boxes(), "");
  type("G");
  key(-1);
  EXPECT_EQ(enter(listed), -1);
  EXPECT_NE(boxes().find("Allowed: 'A','B''C',D->F"), std::string::npos) << boxes();
  // Without a mode list the lists are not enforced.
  top.modes.clear();
  type("3");
  EXPECT_EQ(enter(op), 1);
}

TEST_F(FieldEntry, LongListsAndStrayTextInACustomisedList) {
  uint32_t code = b.add_field("code", 12, 'A');
  uint32_t other = b.add_field("other", 3, 'A');
  uint32_t rec = 0;
  uint32_t op = accept(code, 4, 20, 0, &rec);
  // Written in full, the hint would need 129 characters: 9 for its heading, 80 for the ten values
  // of 8 with their quotes, 18 for the last two and 22 for eleven separators. That is past the
  // limit, so the hint ends in dots.
  for (int i = 0; i < 12; ++i) b.add_list_entry(rec, A::allowed, rc::allowed_value::size, literal("value" + std::to_string(i)));
  uint32_t stray = accept(other, 5, 20);
  // The x after the first value is neither a separator nor a range sign, which spoils the whole
  // list and not just that value.
  ready_with_modes("accept\n{\nname = other\nallowed = 'A' x,'B'\n}\n");
  std::string hint = kor::field_hint(decode(op));
  EXPECT_EQ(hint.rfind("Allowed: 'value0', 'value1', ", 0), 0u) << hint;
  EXPECT_EQ(hint.substr(hint.size() - 4), " ...") << hint;
  EXPECT_LT(hint.size(), 100u);
  type("Q");
  EXPECT_EQ(enter(stray), 1);  // the list is ignored
  EXPECT_EQ(boxes(), "Invalid custom allowed/disallowed list - ignoring\n");
  model_screen.boxes.clear();
  type("Z");
  // Z is not in the list either and is taken without a message, as the node no longer claims to
  // have a list.
  EXPECT_EQ(enter(stray), 1);
  EXPECT_EQ(boxes(), "");  // once: the node's list flags are cleared
}

TEST_F(FieldEntry, HintsByType) {
  // Seven integer digits and 2 decimals without the sign bit 0x0400, which is why the hint says
  // Positive.
  uint32_t qty = b.add_field("qty", 0x2000 | (7 << 5) | 2, 'N');
  uint32_t name = b.add_field("name", 20, 'A');
  uint32_t day = b.add_field("day", 0x2080, 'D');
  uint32_t at = b.add_field("at", 0x2100, 'T');
  // Time and date-time fields share the type word 0x2100; the letter, T or J, is what tells them
  // apart and selects the hint.
  uint32_t stamp = b.add_field("stamp", 0x2100, 'J');
  uint32_t ops[] = {accept(qty, 2, 20), accept(name, 3, 20), accept(day, 4, 20), accept(at, 5, 20),
                    accept(stamp, 6, 20)};
  ready_with_modes();
  const char *want[] = {"qty - Positive numeric. Decimal places = 2", "name - Alpha-numeric. Size = 20",
                        "Date format (DD-MMM-YYYY) e.g. 21-JUN-2001", "Time format (HH:MM:SS)",
                        "Date-time format: DD-MMM-YYYY HH:MM:SS"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(kor::field_hint(decode(ops[i])), want[i]);
}

TEST_F(FieldEntry, FillAndCustomisedDefaults) {
  uint32_t code = b.add_field("code", 5, 'A');
  uint32_t note = b.add_field("note", 6, 'A');
  uint32_t day = b.add_field("day", 0x2080, 'D');
  uint32_t who = b.add_field("who", 12, 'A');
  uint32_t copy = b.add_field("copy", 5, 'A');
  uint32_t bad = b.add_field("bad", 5, 'A');
  uint32_t rec = 0, rec2 = 0;
  uint32_t filled = accept(code, 2, 20, A::FILL_LEADING, &rec);
  b.set(rec, A::fill, '0');
  uint32_t trailing = accept(note, 3, 20, 0, &rec2);
  // In the record the tilde is no fill character of its own but refers to the regional fill
  // character, which is changed to an asterisk below to make this visible.
  b.set(rec2, A::fill, '~');
  uint32_t d = accept(day, 4, 20), w = accept(who, 5, 20), c = accept(copy, 6, 20),
           x = accept(bad, 7, 20);
  ready_with_modes(
      "accept\n{\nname = day\ndefault = today\n}\naccept\n{\nname = who\ndefault = login-id\n}\n"
      "accept\n{\nname = copy\ndefault = code\n}\naccept\n{\nname = bad\ndefault = xyz\n}\n");
  char text[64] = "12";
  // The text is filled in place: 2 is its length going in, and the result is its length after
  // filling, 5.
  EXPECT_EQ(kor::fill_value(decode(filled), text, 2, sizeof text), 5);
  EXPECT_STREQ(text, "00012");
  kor::regional().fill_char = '*';
  std::strcpy(text, "ab");
  kor::fill_value(decode(trailing), text, 2, sizeof text);
  // Without FILL_LEADING the fill goes behind the text, so ab gets four asterisks to reach the
  // width of 6.
  EXPECT_STREQ(text, "ab****");
  kor::regional().fill_char = '~';
  kor::set_clock(1624233600 + 3600);  // 21 June 2021
  kor::default_value(decode(d), text, sizeof text);
  EXPECT_STREQ(text, "21-JUN-2021");
  kor::user_profile().login = "clerk";
  kor::default_value(decode(w), text, sizeof text);
  EXPECT_STREQ(text, "clerk");
  set_text(code, "K42");
  kor::default_value(decode(c), text, sizeof text);
  // A default that names another field copies that field at its full width, so K42 arrives with
  // the two blanks that pad it to 5.
  EXPECT_STREQ(text, "K42  ");
  kor::accept_desc bd = decode(x);
  // xyz is none of the known words and no field's name, so there is no value to give: the result
  // is -1 and a message names the word.
  EXPECT_EQ(kor::custom_default(*bd.custom, text, sizeof text, bd), -1);
  EXPECT_EQ(boxes(), "Unknown override field: xyz\n");
  kor::clear_clock();
}

TEST_F(FieldEntry, CheckBoxAndRadioMnemonics) {
  uint32_t sent = b.add_field("sent", 1, 'A');
  uint32_t freq = b.add_field("freq", 1, 'A');
  uint32_t box = check_box(sent, 3, 5);
  uint32_t g = radio_group(freq);
  uint32_t daily = radio_button(g, 6, 12, literal("D"), literal("&Daily"));
  uint32_t weekly = radio_button(g, 0, 0, literal("W"), literal("&Weekly"));
  kor::model_window *w = ready_with_modes();
  set_text(sent, "N");
  set_text(freq, "D");
  kor::display_accept_field(decode(box), false, kor::kNoExtraAttributes, kor::AV_CURRENT, false);
  kor::display_radio_group(decode(daily));
  // y sets the box, it does not toggle it: N becomes Y, the second y leaves Y, and Enter then
  // stores it.
  key('y');
  key('y');
  key(0);
  EXPECT_EQ(kor::enter_check_box(decode(box), 2, false), 1);
  EXPECT_EQ(text(sent), "Y");
  // The box already agrees with the stored Y, so Enter alone has nothing to store and gives 0.
  key(0);
  EXPECT_EQ(kor::enter_check_box(decode(box), 2, false), 0);  // y again changed nothing
  // The mnemonic of another button is not handled in place. It comes back as -20 with click_id set
  // to that button's record, as if it had been clicked, and the caller moves there. Both cases of
  // the letter count.
  for (int k : {'w', 'W'}) {
    key(k);
    EXPECT_EQ(kor::enter_radio_group(decode(daily), 2, false), -20);
    EXPECT_EQ(kor::input().click_id, decode(weekly).op_offset);
  }
  // On the button the letter belongs to, the same key selects it, and Enter stores its value W in
  // place of D.
  key('w');
  key(0);
  EXPECT_EQ(kor::enter_radio_group(decode(weekly), 2, false), 1);
  EXPECT_EQ(text(freq), "W");
  // Selecting one button has to clear the other, so the marks of both are looked at.
  EXPECT_TRUE(at(w, kor::OBJ_RADIO, 6, 11)->flags & kor::DF_CHECKED);
  EXPECT_FALSE(at(w, kor::OBJ_RADIO, 5, 11)->flags & kor::DF_CHECKED);
}

TEST_F(FieldEntry, SuppressedDefaultThatFailsItsList) {
  uint32_t n = b.add_field("n", exec_test::kNum, 'N');
  uint32_t rec = 0, rec2 = 0;
  uint32_t suppressed = accept(n, 4, 20, A::SUPPRESS | A::OPTIONAL, &rec);
  // The default 9 is not the one allowed value 1. The two operations fail the same check but go on
  // differently: SUPPRESS gives up, READ-ONLY turns into a normal input.
  b.set(rec, A::default_value, number_chain(9));
  b.add_list_entry(rec, A::allowed, rc::allowed_value::size, number_chain(1));
  uint32_t read_only = accept(n, 5, 20, A::READ_ONLY | A::OPTIONAL, &rec2);
  b.set(rec2, A::default_value, number_chain(9));
  b.add_list_entry(rec2, A::allowed, rc::allowed_value::size, number_chain(1));
  ready_with_modes();
  // No key is queued for this call: a suppressed field asks for nothing, so the -1 comes from the
  // failed default and not from an Escape.
  EXPECT_EQ(enter(suppressed), -1);
  EXPECT_NE(boxes().find("n: Suppressed/readonly field has invalid default"), std::string::npos) << boxes();
  model_screen.boxes.clear();
  type("1");  // READ-ONLY: the field becomes enterable
  EXPECT_EQ(enter(read_only), 1);
  EXPECT_EQ(number(n), 1);
}

TEST_F(FieldEntry, AcceptLoopEndArrowsAndReentry) {
  uint32_t a = b.add_field("a", 5, 'A'), c = b.add_field("c", 5, 'A');
  uint32_t first = accept(a, 4, 20);
  uint32_t second = accept(c, 5, 20, A::OPTIONAL);
  // accept_loop returns the offset of the operation at which it stops, or -1 after Escape, so the
  // CONFIRM behind the fields gives the loop an end that the test can recognise.
  uint32_t confirm = b.add_op(detail, rc::CONFIRM);
  ready_with_modes();
  key(-3);  // End on the first field in kind 0: to the CONFIRM
  EXPECT_EQ(kor::accept_loop(proc, first, 0, nullptr, false, false), static_cast<int32_t>(confirm));
  // The text and its Enter belong to the first field; the End queued after it is met by the
  // second.
  type("x");
  key(-3);  // kind 2: End passes the OPTIONAL field with its default
  EXPECT_EQ(kor::accept_loop(proc, first, 2, nullptr, false, false), static_cast<int32_t>(confirm));
  EXPECT_EQ(text(a), "x    ");
  kor::screen_state().reentry_request = 1;
  key(-8);  // Down under mandatory re-entry is refused
  key(-1);
  model_screen.boxes.clear();
  EXPECT_EQ(kor::accept_loop(proc, first, 0, nullptr, false, false), -1);
  EXPECT_EQ(boxes(), "Re-entry of field is mandatory\n");
  key(-8);  // kind 0: down to the next field, then Escape there
  key(-1);
  EXPECT_EQ(kor::accept_loop(proc, first, 0, nullptr, false, false), -1);
  // The bridge logs places from 0, so 4,19 is the second field, given as 5,20. The log also covers
  // the earlier loops, hence at least one and not exactly one.
  EXPECT_GE(bridge.count("edit 4,19"), 1);
  (void)second;
}

// BEFORE-ACCEPT runs each time the field comes up, except while a click
// or a function key waits to be acted on: a function key no option takes
// repeats the field, and the block runs once, for the entry that follows.
TEST_F(FieldEntry, BeforeAcceptPassedWhileAKeyWaits) {
  uint32_t a = b.add_field("a", 5, 'A');
  uint32_t runs = b.add_field("runs", exec_test::kNum, 'N');
  uint32_t rec = 0;
  uint32_t op = accept(a, 4, 20, 0, &rec);
  // The block is runs = runs + 1: sum pushes the field and the number and adds them, and the
  // assignment in before stores the result. Counting runs shows how often the block was passed.
  Chain sum, before;
  b.add_field_push(sum, runs);
  b.add_number(sum, 1);
  b.add_op(sum, rc::ADD);
  b.add_assign(before, runs, sum.first);
  b.set(rec, A::before_accept, before.first);
  ready_with_modes();
  struct Case {
    int16_t pending;
    double runs;
  } cases[] = {{0, 1}, {kor::PK_OTHER, 1}, {kor::PK_BUTTON, 1}};
  // The count is 1 in each case. With nothing pending the block runs on the first entry; with a
  // key or click pending it is skipped once and runs when the field comes up again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pending);
    set_number(runs, 0);
    kor::input().pending_flags = c.pending;
    kor::input().pending_key = c.pending == kor::PK_OTHER ? 0x8001 : 0;
    key(-1);
    EXPECT_EQ(kor::accept_loop(proc, op, 0, nullptr, false, false), -1);
    EXPECT_EQ(number(runs), c.runs);
    // The pending state is shared between inputs and is cleared so that it does not reach the next
    // case.
    kor::input().pending_flags = 0;
  }
  // The same function key typed in the field ends it as a key, not as a
  // text; the field comes up again, its block with it.
  set_number(runs, 0);
  // A known text makes it visible that the function key stored nothing.
  set_text(a, "old");
  key(0x8001);
  key(-1);
  EXPECT_EQ(kor::accept_loop(proc, op, 0, nullptr, false, false), -1);
  // The block runs once before the key is pressed and once more when the field comes up again,
  // which makes 2.
  EXPECT_EQ(number(runs), 2);
  EXPECT_EQ(text(a), "old  ");
}

TEST_F(FieldEntry, ChangedCheckBoxThenDownStoresAndMovesByPosition) {
  uint32_t sent = b.add_field("sent", 1, 'A');
  uint32_t seen = b.add_field("seen", 1, 'A');
  uint32_t a = b.add_field("a", 5, 'A');
  uint32_t rec = 0;
  check_box(sent, 3, 5, &rec);
  Chain validations;  // copies the stored value: it ran after the store
  Chain value;
  b.add_field_push(value, sent);
  b.add_assign(validations, seen, value.first);
  b.set(rec, rc::check_box_record::validations, validations.first);
  accept(a, 5, 5);
  // As cells, this field is 3,29 and the one before it 4,4. The check box is at 2,4, so Down must
  // choose row 3 although the column is far off and the field at 4,4 comes first in the program.
  accept(a, 4, 30);  // the nearest row below, though later in the program
  ready_with_modes();
  set_text(sent, "N");
  set_text(seen, "-");
  std::string seen_at_move;
  // Reads seen at the moment an input opens. The last reading is from the field moved to, so a Y
  // there proves that the store and the validations were over before the move.
  bridge.on_edit = [&](kor::display_object *) { seen_at_move = text(seen); };
  // Unlike y, a space toggles the box, here from N to Y. Down must then store the change as Enter
  // would.
  key(' ');
  key(-8);
  key(-1);
  EXPECT_EQ(kor::accept_loop(proc, detail.first, 0, nullptr, false, false), -1);
  EXPECT_EQ(text(sent), "Y");
  EXPECT_EQ(seen_at_move, "Y");
  EXPECT_EQ(bridge.count("edit 3,29"), 1);
  EXPECT_EQ(bridge.count("edit 4,4"), 0);
}

TEST_F(FieldEntry, EndInSequentialEntryPassesFieldsThatNeedNoInput) {
  uint32_t a = b.add_field("a", 5, 'A'), o = b.add_field("o", 5, 'A'), s = b.add_field("s", 5, 'A'),
           r = b.add_field("r", 5, 'A'), m = b.add_field("m", 5, 'A');
  uint32_t first = accept(a, 4, 20);
  // The records of the three fields in the middle are kept to give each a default of its own, so
  // that the stored text tells which field took it.
  uint32_t recs[3];
  accept(o, 5, 20, A::OPTIONAL, &recs[0]);
  accept(s, 6, 20, A::SUPPRESS | A::OPTIONAL, &recs[1]);
  accept(r, 7, 20, A::READ_ONLY | A::OPTIONAL, &recs[2]);
  accept(m, 8, 20);
  b.add_op(detail, rc::CONFIRM);
  const char *defaults[] = {"opt", "sup", "ro"};
  for (int i = 0; i < 3; ++i) b.set(recs[i], A::default_value, literal(defaults[i]));
  ready_with_modes();
  // The dash marks a field as untouched; where it is still there at the end, nothing was stored.
  for (uint32_t f : {a, o, s, r, m}) set_text(f, "-");
  key(-3);  // End: the defaults are taken up to the mandatory field
  key(-1);
  EXPECT_EQ(kor::accept_loop(proc, first, 2, nullptr, false, false), -1);
  // End passes the first field without storing, so its dash stays. The last field is neither
  // OPTIONAL nor given a default, which is why the loop stops there and the Escape is met by it.
  EXPECT_EQ(text(a), "-    ");
  EXPECT_EQ(text(o), "opt  ");
  EXPECT_EQ(text(s), "sup  ");
  EXPECT_EQ(text(r), "ro   ");
  EXPECT_EQ(text(m), "-    ");
  // Entered were the first field and the mandatory one, nothing between.
  EXPECT_EQ(bridge.count("edit "), 2);
  EXPECT_EQ(bridge.count("edit 7,19"), 1);
}

TEST_F(FieldEntry, OkAndCancelButtons) {
  uint32_t a = b.add_field("a", 5, 'A');
  uint32_t first = accept(a, 4, 20);
  kor::model_window *w = ready_with_modes();
  EXPECT_EQ(kor::show_ok_cancel(0), 0);
  // Row 19 is the bottom row of the 20-row window. OK is 8 wide and covers cells 30 to 37, two
  // short of Cancel at 40.
  kor::display_object *ok = at(w, kor::OBJ_BUTTON, 19, 30), *cancel = at(w, kor::OBJ_BUTTON, 19, 40);
  ASSERT_TRUE(ok && cancel);
  EXPECT_EQ(ok->id, kor::kOkButtonId);
  EXPECT_EQ(cancel->id, kor::kCancelButtonId);
  EXPECT_EQ(ok->width, 8);
  EXPECT_EQ(text_of(ok), "OK");
  EXPECT_EQ(text_of(cancel), "Cancel");
  // The result tells whether this call changed the buttons: 1 when it disabled them, 0 when they
  // were disabled before.
  EXPECT_EQ(kor::show_ok_cancel(1), 1);
  EXPECT_TRUE(ok->flags & kor::DF_DISABLED);
  EXPECT_EQ(kor::show_ok_cancel(1), 0);  // already disabled
  key(9);  // Tab moves the focus to Cancel, Enter takes it
  key(0);
  EXPECT_EQ(kor::wait_ok_cancel(proc, true, nullptr), -1);
  // The buttons were disabled when the wait began, so waiting must have enabled them again.
  EXPECT_FALSE(ok->flags & kor::DF_DISABLED);
  key(-8);  // Down: the first field
  // Three kinds of result share one number: 0 for OK, -1 for Cancel, and otherwise the offset of
  // the operation where entry goes on.
  EXPECT_EQ(kor::wait_ok_cancel(proc, true, nullptr), static_cast<int32_t>(first));
  key(0);
  // The focus starts on OK at each wait: Enter alone takes OK, although Cancel had the focus when
  // the first wait ended.
  EXPECT_EQ(kor::wait_ok_cancel(proc, true, nullptr), 0);
}

}  // namespace

namespace {

TEST_F(FieldEntry, CheckBoxAndRadioValuesOutsideTheirOwnAreRefused) {
  uint32_t sent = b.add_field("sent", 1, 'A');
  uint32_t freq = b.add_field("freq", 1, 'A');
  uint32_t box = check_box(sent, 3, 5);
  uint32_t g = radio_group(freq);
  uint32_t daily = radio_button(g, 6, 12, literal("D"), literal("&Daily"));
  radio_button(g, 7, 12, literal("W"), literal("&Weekly"));
  ready_with_modes();
  struct Case {
    uint32_t op;
    uint32_t field;
    const char *typed;
    int stored;
    const char *message;
  } cases[] = {
      {box, sent, "Y", 1, ""},
      {box, sent, "N", 1, ""},
      {box, sent, "X", 0, "sent: Invalid Check Box value\n"},
      {daily, freq, "W", 1, ""},
      {daily, freq, "Q", 0, "freq: Invalid Radio Button value\n"},
  };
  for (const Case& c : cases) {
    model_screen.boxes.clear();
    set_text(c.field, "-");
    // The value is handed over as a writable buffer with its length, so the literal is copied into
    // a string first.
    std::string typed = c.typed;
    EXPECT_EQ(kor::store_entered_value(decode(c.op), typed.data(), 1, false), c.stored) << c.typed;
    EXPECT_EQ(boxes(), c.message) << c.typed;
    // A refused value must leave the dash that was set above. The third case and the last one
    // check this, one for each kind of button.
    EXPECT_EQ(text(c.field), c.stored ? c.typed : "-") << c.typed;
  }
}

TEST_F(FieldEntry, ButtonDefaultsOutsideTheirValuesFallBack) {
  struct Case {
    bool box;
    const char *given;  // nullptr: no DEFAULT
    const char *taken;
    uint32_t op = 0;
  } cases[] = {
      {true, "Y", "Y"}, {true, "X", "N"}, {true, nullptr, "N"},
      {false, "W", "W"}, {false, "Q", "D"},
  };
  // The field names are made from the position in the array, f0 to f4, so each case has its own
  // field. The operations are kept in the cases because they can be decoded only after the table
  // is loaded.
  for (Case& c : cases) {
    uint32_t f = b.add_field("f" + std::to_string(&c - cases), 1, 'A');
    uint32_t given = c.given ? literal(c.given) : 0;
    if (c.box) {
      uint32_t rec = 0;
      c.op = check_box(f, 3, 5, &rec);
      b.set(rec, rc::check_box_record::default_value, given);
    } else {
      uint32_t g = radio_group(f);
      b.set(g, rc::radio_group_record::default_value, given);
      c.op = radio_button(g, 6, 12, literal("D"), literal("&Daily"));
      radio_button(g, 7, 12, literal("W"), literal("&Weekly"));
    }
  }
  ready_with_modes();
  for (const Case& c : cases) {
    char text[16];
    int n = kor::default_value(decode(c.op), text, sizeof text);
    // An unusable default is replaced and not reported: a check box falls back to N, with or
    // without a DEFAULT, and a radio group to the value of its first button, D.
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), c.taken) << (c.given ? c.given : "none");
  }
}

// A LOOK-UP in a customer file keyed by an 8-character code, holding C1.
struct LookUp : FieldEntry {
  std::string dir;
  uint32_t k = 0, code = 0, cust = 0;
  void SetUp() override {
    FieldEntry::SetUp();
    char tmpl[] = "/tmp/korlookXXXXXX";
    // mkdtemp replaces the X's in the array itself, so the name is read from it after the call.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    kor::install_data_services();
    // Starts from an empty object state, so that no object opened by an earlier test is taken for
    // one of this table.
    kor::object_state() = kor::ObjectState{};
    k = b.add_field("k", 8, 'A');
    code = b.add_field("code", 8, 'A');
    cust = b.add_object("cust", 'I', 8, dir + "/cust.btr");
    // The code fills the record from offset 0, and key 1 is made of it alone, so one 8-byte value
    // is both the record and its key.
    b.add_record_field(cust, code, 0);
    b.add_key_field(b.add_key(cust, 1, 1), code);
  }
  void TearDown() override {
    // Objects are closed while the frame is still loaded, and before the directory with their file
    // is removed. If set-up stopped before the load, there is nothing to close.
    if (frame.loaded()) run([] { kor::close_all_objects(1); });
    FieldEntry::TearDown();
    std::filesystem::remove_all(dir);
  }
  // An ACCEPT of k with LOOK-UP IN cust (entry flags as given).
  uint32_t accept_looked_up(uint16_t flags, uint32_t *rec) {
    // rec may not be null here, as the access descriptor is hung on the record at the end.
    uint32_t op = accept(k, 4, 20, flags, rec);
    uint32_t acc = b.op_alloc(ot::access_desc::size);
    b.set(acc, ot::access_desc::object, cust);
    b.set(acc, ot::access_desc::index, 1);
    uint32_t e = b.op_alloc(ot::expr_list::size);
    Chain c;
    // The key value is the field being entered, so what the user types for k is what the file is
    // searched for.
    b.add_field_push(c, k);
    b.set(e, ot::expr_list::item, c.first);
    b.set(acc, ot::access_desc::key_values, e);
    b.set(*rec, A::look_up, acc);
    return op;
  }
  void ready_file() {
    ready_with_modes();
    frame.objects[b.get(cust, ot::object::number)].obj_flags =
        b.get(cust, ot::object::flags) | kor::of_at_start | kor::of_at_end;
    // Opened with truncation, the file starts empty and holds the one record inserted below.
    ASSERT_EQ(kor::open_object(cust, 0, kor::open_truncate, 0, true), 0) << kor::iserrno;
    std::memcpy(kor::record_area(cust), "C1      ", 8);
    ASSERT_EQ(kor::insert_object(cust, 0, nullptr), 0) << kor::iserrno;
    // The record area is overwritten after the insert with a value the file does not hold, so a
    // look-up that read into it would be noticed.
    std::memcpy(kor::record_area(cust), "ZZ      ", 8);
  }
};

TEST_F(LookUp, MissingAndPresentKeys) {
  uint32_t rec = 0, not_rec = 0;
  uint32_t in = accept_looked_up(0, &rec);
  uint32_t not_in = accept_looked_up(A::LOOK_UP_NOT, &not_rec);
  ready_file();
  struct Case {
    uint32_t op;
    const char *typed;
    int result;
    const char *message;
    const char *stored;
  } cases[] = {
      {in, "C9", -1, "Value not present in object - cust\n", "-       "},
      {in, "C1", 1, "", "C1      "},
      {not_in, "C1", -1, "Value already present in object - cust\n", "-       "},
      {not_in, "C9", 1, "", "C9      "},
  };
  for (const Case& c : cases) {
    model_screen.boxes.clear();
    // When a value is accepted the queued Escape is not used. Without the clearing it would end
    // the input of the next case before its text was typed.
    bridge.keys.clear();
    bridge.typed.clear();
    set_text(k, "-");
    // Presence is judged in opposite ways by the two operations: C9 fails the first and passes the
    // second, and C1 the reverse.
    type(c.typed);
    key(-1);  // Escape after a refusal
    EXPECT_EQ(enter(c.op), c.result) << c.typed;
    EXPECT_EQ(boxes(), c.message) << c.typed;
    EXPECT_EQ(text(k), c.stored) << c.typed;
    // The look-up reads through its own handle: the record stays.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(kor::record_area(cust)), 8), "ZZ      ");
  }
}

TEST_F(LookUp, AFailedLookUpWithHelpAsksForTheHelpScreen) {
  uint32_t rec = 0;
  uint32_t op = accept_looked_up(0, &rec);
  b.set(rec, A::help_screen, b.add_proc("help1", ot::proc::SCREEN));
  ready_file();
  // C0 sorts just before the stored C1. It fails as a key, yet leaves a position from which the
  // next record can be read.
  type("C0");
  // No Escape is queued: with a help screen in the record, the refusal ends the input with -5
  // instead of waiting for a correction.
  EXPECT_EQ(enter(op), -5);
  EXPECT_EQ(boxes(), "Value not present in object - cust\n");
  // Left set for the help screen opened next, so that it starts there.
  EXPECT_TRUE(kor::lookup_help_request());
  EXPECT_EQ(kor::object_info(cust).cur_index, 1);
  // Positioned at C0: the next record read forward is C1.
  EXPECT_EQ(kor::get_next_prev(cust, ot::access_desc::NEXT, nullptr, 0), 0) << kor::iserrno;
  EXPECT_EQ(std::string(reinterpret_cast<char *>(kor::record_area(cust)), 8), "C1      ");
}

TEST_F(FieldEntry, TheHelpKeySeesTheFieldWhileItIsEntered) {
  uint32_t qty = b.add_field("qty", exec_test::kNum, 'N');
  uint32_t rec = 0;
  uint32_t op = accept(qty, 4, 20, 0, &rec);
  b.set(rec, A::help_topic, literal("orders.hlp"));
  b.set(rec, A::help_number, 12);  // a literal operand
  ready_with_modes();
  kor::reset_help_state();
  kor::help_state_t seen;
  // The state is copied during the input, because the field is taken out of it again when the
  // input ends, as the last check shows.
  bridge.on_edit = [&](kor::display_object *) { seen = kor::help_state(); };
  type("5");
  EXPECT_EQ(enter(op), 1);
  EXPECT_TRUE(seen.has_field);
  EXPECT_EQ(seen.field.name, "qty");
  EXPECT_EQ(seen.field.manual, "orders.hlp");
  EXPECT_EQ(seen.field.topic, 12);
  EXPECT_FALSE(seen.field_own_help);
  EXPECT_TRUE(seen.new_context);
  // The pending text is the field's hint. It lacks the word Positive, as this type allows a sign.
  EXPECT_EQ(seen.pending, "qty - Numeric. Decimal places = 2");
  EXPECT_FALSE(kor::help_state().has_field);
}

}  // namespace

namespace {

TEST_F(FieldEntry, OnDownArrowRunsItsBlockInsteadOfMoving) {
  uint32_t a = b.add_field("a", 5, 'A'), c = b.add_field("c", 5, 'A');
  uint32_t rec = 0;
  uint32_t first = accept(a, 4, 20, 0, &rec);
  accept(c, 5, 20);
  Chain body;
  b.add_assign(body, c, literal("down"));
  uint32_t entry = b.add_list_entry(rec, A::on_keys, rc::on_key_entry::size, body.first);
  // Keys are stored as 16-bit words, so -8 goes in as 65528 and has to be matched in that form.
  b.set(entry, rc::on_key_entry::key, static_cast<uint16_t>(-8));
  ready_with_modes();
  key(-8);  // the block, then on after the field: Escape there
  key(-1);
  EXPECT_EQ(kor::accept_loop(proc, first, 0, nullptr, false, false), -1);
  EXPECT_EQ(text(c), "down ");
  // The second field is entered once, after the block has filled it, and the Escape there leaves
  // the block's text in place.
  EXPECT_EQ(bridge.count("edit 4,19"), 1);
}

// A double click on the field being entered is its help key, here an ON
// HELP-KEY block: the click is the field's by its id or by its cells.
TEST_F(FieldEntry, DoubleClickOnTheFieldIsItsHelpKey) {
  uint32_t a = b.add_field("a", 5, 'A'), c = b.add_field("c", 5, 'A');
  uint32_t rec = 0;
  uint32_t op = accept(a, 4, 20, 0, &rec);
  Chain body;
  b.add_assign(body, c, literal("help"));
  uint32_t entry = b.add_list_entry(rec, A::on_keys, rc::on_key_entry::size, body.first);
  b.set(entry, rc::on_key_entry::key, static_cast<uint16_t>(-5));
  ready_with_modes();
  struct Case {
    uint32_t id;
    // The field is given at 4,20 and is 5 wide, so it covers row 3, cells 19 to 23. The cases try
    // both ends, the cell after them and the row below.
    int row, column;  // 0-based screen cell
    int32_t result;
    const char *c;
  } cases[] = {
      {rec, 0, 0, 0, "help "},  // by its id, wherever the click was
      {0, 3, 19, 0, "help "},   // its first cell
      {0, 3, 23, 0, "help "},   // its last
      {0, 3, 24, -1, "-    "},  // one past its end: the field repeats, then Escape
      {0, 4, 19, -1, "-    "},  // the row below
  };
  for (const Case& k : cases) {
    set_text(c, "-");
    // The queue is replaced as a whole, which also drops an Escape that the case before did not
    // need. -23 is the double click.
    bridge.keys = {-23, -1};
    // The click is put in place while the field is open, as it would be for a real click, and not
    // before the loop starts.
    bridge.on_edit = [&](kor::display_object *) {
      kor::input_state& in = kor::input();
      in.click_id = k.id;
      in.click_row = k.row;
      in.click_column = k.column;
    };
    // 0 means the loop ended with the block run and no Escape asked for; -1 means the click was
    // not the field's and the queued Escape ended the repeated input.
    EXPECT_EQ(kor::accept_loop(proc, op, 2, nullptr, false, false), k.result) << k.row << "," << k.column;
    EXPECT_EQ(text(c), k.c) << k.row << "," << k.column;
  }
  // The click position and id are shared input state and must not be left for a later test.
  kor::input() = kor::input_state{};
}

TEST_F(FieldEntry, TimeOutEndsTheInputForOnError) {
  uint32_t qty = b.add_field("qty", exec_test::kNum, 'N');
  uint32_t rec = 0;
  uint32_t op = accept(qty, 4, 20, 0, &rec);
  b.set(rec, A::time_out, 30);  // a literal operand: seconds
  ready_with_modes();
  // Starts at -1 so that an input that never opened is not mistaken for one that opened without a
  // time limit, which reads as 0.
  int armed = -1;
  bridge.on_edit = [&](kor::display_object *) { armed = kor::inactivity_timeout(); };
  // The key -21 stands for the time-out itself, so the test does not wait 30 seconds; the input
  // ends with 2, which is neither Escape nor a stored value.
  key(-21);
  EXPECT_EQ(enter(op), 2);
  EXPECT_EQ(armed, 30);
  EXPECT_EQ(kor::inactivity_timeout(), 0);  // the next input has none
}

}  // namespace
