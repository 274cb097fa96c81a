// Watches: setting and clearing them, testing them at every statement
// examined and taking their snapshot when the debugger is left.  "=",
// "!=" and changes compare the stored bytes; the ordering operators
// compare the decoded values (numbers as numbers, texts as texts), so
// signed binaries, floats and negative zoned values order rightly.
#include <cctype>
#include <cstring>

#include "runtime/base/values/storage.h"
#include "runtime/interp/debug/debug_state.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace ot = optab;

namespace {

// Keeps the debugger's list of watches in DebugEnv. watch_command parses a field, an optional
// operator and a value into a Watch, and without an operator stores the field's present bytes
// instead; unwatch_command finds it again by field, element and procedure. test_watches counts the
// watches that hold but leaves their values alone, so one goes on firing until snapshot_watches
// drops the temporary ones and takes new bytes for those without an operator. Watches on local
// fields are tied to a screen frame by its serial.
struct OpName {
  const char *text;
  int code;
};
// watch_op_text returns the first text with a matching code, so "!=" has to stand before "<>" to
// be the one shown.
constexpr OpName kOps[] = {{"=", WATCH_EQ},  {"!=", WATCH_NE}, {"<>", WATCH_NE}, {"<", WATCH_LT},
                           {"<=", WATCH_LE}, {">", WATCH_GT},  {">=", WATCH_GE}};

ot::Rec field_rec(uint32_t field) { return current_program()->table.rec(field, ot::field::size); }

bool is_local(uint32_t field) {
  return field_rec(field).get(ot::field::origin) == ot::field::origin_local;
}

// The frame whose serial the watch holds, when still on the stack.
ScreenFrame *watch_frame(const Watch& w) {
  for (ScreenFrame *f = screen_top(); f; f = f->previous)
    if (f->serial == w.frame_serial) return f;
  return nullptr;
}

// Null when the frame of a local field has left the stack. The watch counts elements from 1, with
// 0 for no subscript, while field_storage counts from 0: subscript 3 reads element 2.
unsigned char *watch_storage(const Watch& w) {
  ScreenFrame *frame = nullptr;
  if (w.proc) {
    frame = watch_frame(w);
    if (!frame) return nullptr;
  }
  return field_storage(w.field, w.subscript ? w.subscript - 1 : 0, frame);
}

// -1, 0, 1 as the stored element orders below, equal to or above the
// comparison value.
int ordered(const Watch& w, const unsigned char *now) {
  ot::Rec f = field_rec(w.field);
  type_word t = static_cast<type_word>(f.get(ot::field::type));
  if (tw_numeric(t)) {
    double a = 0, b = 0;
    key_to_dbl(now, t, &a);
    key_to_dbl(w.value.data(), t, &b);
    return a < b ? -1 : a > b ? 1 : 0;
  }
  // Byte order over the length of the kept value, which therefore must not exceed the element.
  int c = std::memcmp(now, w.value.data(), w.value.size());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool holds(const Watch& w, const unsigned char *now) {
  switch (w.op) {
    case WATCH_EQ: return std::memcmp(now, w.value.data(), w.value.size()) == 0;
    case WATCH_LT: return ordered(w, now) < 0;
    case WATCH_LE: return ordered(w, now) <= 0;
    case WATCH_GT: return ordered(w, now) > 0;
    case WATCH_GE: return ordered(w, now) >= 0;
    default: return std::memcmp(now, w.value.data(), w.value.size()) != 0;
  }
}

// Field name and element: the same reading for ";w" and ";z".  False
// with the message shown.
bool watched_field(const std::string& args, uint32_t& field, int& subscript, size_t& pos) {
  if (args.empty() || args[0] != ' ') {
    debug_message("No watch field specified");
    return false;
  }
  pos = 1;
  while (pos < args.size() && args[pos] == ' ') ++pos;
  if (pos >= args.size()) {
    debug_message("No watch field supplied");
    return false;
  }
  // The name ends at a blank or a bracket, not at an operator: "qty = 5" names qty, but "qty=5" is
  // looked up whole.
  size_t end = pos;
  while (end < args.size() && args[end] != ' ' && args[end] != '[') ++end;
  std::string name;
  for (size_t i = pos; i < end; ++i)
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(args[i])));
  pos = end;
  field = find_field(name, dbg().listed_proc);
  if (!field) {
    debug_message("Field name not found");
    return false;
  }
  if (!field_rec(field).get(ot::field::storage)) {
    debug_message("No storage space allocated for field");
    return false;
  }
  int occurs = static_cast<int>(field_rec(field).get(ot::field::occurs));
  // An array named without a subscript means its first element. read_subscript counts from 0 and
  // reports failure below 0, so its element 2 is kept as 3.
  subscript = occurs > 1 ? 1 : 0;
  if (pos < args.size() && args[pos] == '[') {
    int element = read_subscript(args, pos, field);
    if (element < 0) return false;
    subscript = element + 1;
  }
  return true;
}

}  // namespace

const char *watch_op_text(int op) {
  for (const OpName& o : kOps)
    if (o.code == op) return o.text;
  return "";
}

void watch_command(const std::string& args, bool temporary) {
  DebugEnv *e = debug_env(true);
  uint32_t field = 0;
  int subscript = 0;
  size_t pos = 0;
  if (!watched_field(args, field, subscript, pos)) return;
  uint32_t proc = is_local(field) ? dbg().listed_proc : 0;
  // The operator plays no part here: one element of a field has one watch per procedure, so
  // unwatch_command can stop at its first match.
  for (const Watch& w : e->watches)
    if (w.field == field && w.subscript == subscript && w.proc == proc)
      return debug_message("Already a watch point");
  Watch w;
  w.field = field;
  w.subscript = subscript;
  w.proc = proc;
  w.temporary = temporary;
  if (proc) {
    ScreenFrame *top = screen_top();
    if (!top) return debug_message("No current screen");
    w.frame_serial = top->serial;
  }
  while (pos < args.size() && args[pos] == ' ') ++pos;
  if (pos < args.size()) {
    // The operator must be followed by a blank: "> 5" is accepted, ">5" is incomplete.
    size_t blank = args.find(' ', pos);
    if (blank == std::string::npos) return debug_message("Incomplete watch expression");
    std::string op = args.substr(pos, blank - pos);
    w.op = 0;
    for (const OpName& o : kOps)
      if (op == o.text) w.op = o.code;
    if (!w.op) return debug_message("No operator supplied");
    w.has_op = true;
    pos = blank;
    while (pos < args.size() && args[pos] == ' ') ++pos;
    if (pos >= args.size()) return debug_message("Value must be supplied");
    std::string value;
    if (!typed_value(args.substr(pos), field, value)) return;
    // Brought into the field's stored form, because the comparisons read this value as the bytes
    // of an element.
    w.value = stored_value(field, value);
  } else {
    unsigned char *now = watch_storage(w);
    if (!now) return debug_message("No storage space allocated for field");
    w.value.assign(now, now + field_rec(field).get(ot::field::elem_size));
  }
  e->watches.push_back(std::move(w));
  debug_message("Watch set");
}

void unwatch_command(const std::string& args) {
  DebugEnv *e = debug_env(true);
  if (args.empty() || args[0] != ' ') return debug_message("No watch field supplied");
  if (!dbg().current_stmt) return debug_message("No current statement");
  uint32_t field = 0;
  int subscript = 0;
  size_t pos = 0;
  if (!watched_field(args, field, subscript, pos)) return;
  uint32_t proc = is_local(field) ? dbg().listed_proc : 0;
  for (auto it = e->watches.begin(); it != e->watches.end(); ++it) {
    if (it->field == field && it->subscript == subscript && it->proc == proc) {
      e->watches.erase(it);
      return debug_message("Watch cleared");
    }
  }
}

int test_watches(DebugEnv& e) {
  int fired = 0;
  for (auto it = e.watches.begin(); it != e.watches.end();) {
    // A local watch ends with its frame. erase returns the next watch, so the loop goes on without
    // stepping.
    if (it->proc && !watch_frame(*it)) {
      it = e.watches.erase(it);
      continue;
    }
    const unsigned char *now = watch_storage(*it);
    if (now && holds(*it, now)) ++fired;
    ++it;
  }
  // Kept for the bottom row of the watch list window.
  if (fired) e.watch_stmt_text = e.last_stmt_text;
  return fired;
}

void snapshot_watches(DebugEnv& e) {
  for (auto it = e.watches.begin(); it != e.watches.end();) {
    const unsigned char *now = watch_storage(*it);
    if (now && holds(*it, now)) {
      if (it->temporary) {
        it = e.watches.erase(it);
        continue;
      }
      // Taking the present bytes makes the watch wait for the next change; a watch with an
      // operator keeps the value it was given.
      if (!it->has_op) it->value.assign(now, now + it->value.size());
    }
    ++it;
  }
}

}  // namespace kor
