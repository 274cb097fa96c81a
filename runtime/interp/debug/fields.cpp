// The debugger's name commands: going to a screen, menu or procedure, to
// a numbered statement, and showing or setting an element of a field.
// Values typed for a field are converted through the evaluation stack,
// which is left as it was found (the debugger may come inside an
// expression).
#include <cctype>
#include <cstring>

#include "runtime/base/edit/edit.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/debug/debug_state.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace ot = optab;

namespace {

// Resolves a typed name against the current program's table and then lists a procedure, shows a
// field, sets it, or lists a numbered statement. name_command drives this: it cuts the name off
// the text, looks it up, and passes a field with its subscript to show_field or set_field. Both
// find the bytes through field_storage, in the top frame's locals or the program's data. Typed
// values pass typed_value first and are then converted by store_text. A program must be current
// before any of it runs, since tab() takes its table from current_program().
const ot::Table& tab() { return current_program()->table; }

ot::Rec field_rec(uint32_t field) { return tab().rec(field, ot::field::size); }

bool is_local(uint32_t field) {
  return field_rec(field).get(ot::field::origin) == ot::field::origin_local;
}

uint32_t find_in(uint32_t first, const std::string& name) {
  // Names are compared after cutting the typed one to max_name, so extra characters at its end do
  // not prevent a match. The walk runs on to the end, but the first match is kept; 0 means not
  // found.
  std::string want = name.substr(0, ot::field::max_name);
  uint32_t found = 0;
  tab().walk(first, ot::field::size, ot::field::next, [&](const ot::Rec& r) {
    if (!found && tab().name(r.get(ot::field::name)) == want) found = r.offset();
  });
  return found;
}

// The value of a typed text converted into storage, the stack kept.
void store_text(const std::string& value, uint32_t field, unsigned char *dest) {
  ot::Rec f = field_rec(field);
  type_word t = static_cast<type_word>(f.get(ot::field::type));
  char letter = static_cast<char>(f.get(ot::field::letter));
  // The whole stack is copied and put back after the conversion, because a half-evaluated
  // expression may still have operands on it.
  EvalStack saved = eval_stack();
  stack_clear();
  if (tw_numeric(t)) {
    double v = 0;
    type_word vt = 0;
    parse_number(value, &v, &vt);
    push_number(v);
  } else {
    // At most 4095 characters are pushed; a longer text is cut there.
    push_tmp(value.c_str(), static_cast<type_word>(std::min<size_t>(value.size(), 4095)));
  }
  pop_fld(dest, t, letter);
  eval_stack() = saved;
}

void show_field(uint32_t field, int element) {
  unsigned char *p = field_storage(field, element, nullptr);
  if (!p) return debug_message("No storage space allocated for field");
  ot::Rec f = field_rec(field);
  type_word t = static_cast<type_word>(f.get(ot::field::type));
  std::string s = field_name(field);
  // Elements are 0-based inside and 1-based on screen: element 2 of a field with 5 occurrences is
  // shown as [3].
  if (f.get(ot::field::occurs) > 1) s += "[" + std::to_string(element + 1) + "]";
  std::string v = field_value_text(field, element, nullptr, 255);
  s += tw_numeric(t) ? "=" + v : "='" + v + "'";
  debug_message(s);
}

void set_field(uint32_t field, int element, const std::string& text) {
  unsigned char *p = field_storage(field, element, nullptr);
  if (!p) return debug_message("No storage space allocated for field");
  std::string value;
  if (!typed_value(text, field, value)) return;
  store_text(value, field, p);
  exec_state().curr_sub = static_cast<int16_t>(element);
  join_field(field, 0);
  // Reads the storage back, so the message shows the value as the field now holds it, not the text
  // that was typed.
  show_field(field, element);
}

}  // namespace

uint32_t find_field(const std::string& name, uint32_t proc) {
  // Locals are searched before the program's fields, so a local hides a program field of the same
  // name. With proc 0 only program fields are searched.
  if (proc) {
    ot::Rec pr = tab().rec(proc, ot::proc::size);
    if (uint32_t f = find_in(pr.get(ot::proc::locals), name)) return f;
  }
  return find_in(tab().head(ot::header::first_field), name);
}

unsigned char *field_storage(uint32_t field, int element, ScreenFrame *frame) {
  ot::Rec f = field_rec(field);
  uint32_t storage = f.get(ot::field::storage);
  if (!storage) return nullptr;
  // Worked in 64 bits so that a large offset cannot wrap past the bounds tests below. With storage
  // at 100, elements of 4 bytes and element 2, at is 108 and the area must hold at least 112
  // bytes.
  uint64_t at = uint64_t(storage) + uint64_t(element) * f.get(ot::field::elem_size);
  uint64_t size = f.get(ot::field::elem_size);
  if (is_local(field)) {
    // Without a frame from the caller, a local is taken from the top frame. The result points into
    // that frame's vector, so it is good only while the vector is not resized or freed.
    if (!frame) frame = screen_top();
    if (!frame || at + size > frame->locals.size()) return nullptr;
    return frame->locals.data() + at;
  }
  std::vector<unsigned char>& data = current_program()->data;
  if (at + size > data.size()) return nullptr;
  return data.data() + at;
}

std::string field_value_text(uint32_t field, int element, ScreenFrame *frame, size_t cut) {
  unsigned char *p = field_storage(field, element, frame);
  if (!p) return "";
  ot::Rec f = field_rec(field);
  type_word t = static_cast<type_word>(f.get(ot::field::type));
  // Long alpha fields are formatted as if they were 59 characters long, whatever the caller's cut.
  if (!tw_numeric(t) && tw_alpha_len(t) > 59) t = 59;
  char buf[kFormatBufferSize];
  size_t n = edit_fld(buf, sizeof buf, p, t, static_cast<char>(f.get(ot::field::letter)));
  std::string s(buf, std::min(n, sizeof buf - 1));
  while (!s.empty() && s.front() == ' ' && tw_numeric(t)) s.erase(0, 1);
  return s.substr(0, cut);
}

int read_subscript(const std::string& text, size_t& pos, uint32_t field) {
  int occurs = static_cast<int>(field_rec(field).get(ot::field::occurs));
  // No bracket means element 0 with pos unmoved, so a bare array name refers to its first element.
  // With 5 occurrences, "[ 3 ]" returns 2 and leaves pos after the bracket.
  if (pos >= text.size() || text[pos] != '[') return 0;
  ++pos;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  long n = 0;
  bool digits = false;
  // The limit stops n growing beyond six digits. Digits left over then stand where the closing
  // bracket should be, and the subscript is refused as invalid.
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && n < 100000) {
    n = n * 10 + (text[pos++] - '0');
    digits = true;
  }
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (!digits || n < 1 || pos >= text.size() || text[pos] != ']') {
    debug_message("Invalid subscript value");
    return -1;
  }
  ++pos;
  if (n > occurs) {
    debug_message("Subscript out of range");
    return -1;
  }
  return static_cast<int>(n - 1);
}

bool typed_value(const std::string& text, uint32_t field, std::string& value) {
  type_word t = static_cast<type_word>(field_rec(field).get(ot::field::type));
  if (tw_numeric(t)) {
    double v = 0;
    type_word vt = 0;
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    if (trimmed.empty() || parse_number(trimmed, &v, &vt) != 0) {
      debug_message("Value must be numeric");
      return false;
    }
    value = trimmed;
    return true;
  }
  if (!text.empty() && (text[0] == '\'' || text[0] == '"')) {
    // The value ends at the next quote of the same kind, so the other kind may appear inside it.
    // What follows the closing quote is not looked at.
    size_t end = text.find(text[0], 1);
    if (end == std::string::npos) {
      debug_message("Mismatched quotes");
      return false;
    }
    value = text.substr(1, end - 1);
    return true;
  }
  // Unquoted text is taken as it stands, trailing spaces included; only numeric input is trimmed.
  value = text;
  return true;
}

std::vector<unsigned char> stored_value(uint32_t field, const std::string& value) {
  // The buffer is exactly one element long, the size that field_storage steps by, so the result
  // has the same layout as an element in storage.
  std::vector<unsigned char> out(field_rec(field).get(ot::field::elem_size));
  store_text(value, field, out.data());
  return out;
}

void name_command(const std::string& text) {
  DebugState& d = dbg();
  size_t end = 0;
  while (end < text.size() && !std::strchr(" =+[", text[end])) ++end;
  std::string name = text.substr(0, end);
  size_t pos = end;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  // A table error during any lookup below ends as "Name not found" instead of leaving the
  // debugger.
  try {
    // A screen, menu or procedure.
    std::string want = name.substr(0, ot::field::max_name);
    uint32_t proc = 0;
    tab().walk(tab().head(ot::header::first_proc), ot::proc::size, ot::proc::next,
               [&](const ot::Rec& r) {
                 if (!proc && tab().name(r.get(ot::proc::name)) == want) proc = r.offset();
               });
    // Procedures are tried before fields and fields before numbers, so a field that shares a
    // procedure's name is not reached from here.
    if (proc) {
      uint32_t first = first_statement(proc);
      if (!first) return debug_message("Procedure has no statements");
      d.listed_proc = proc;
      d.stmt_number = 0;
      int n = 0;
      if (pos < text.size() && text[pos] == '+') {
        ++pos;
        while (pos < text.size() && text[pos] == ' ') ++pos;
        n = std::atoi(text.c_str() + pos);
      }
      d.stmt_number = 1;
      // "+3" after the name lists statement 3 of the procedure. No number, 0 or 1 passes 0, which
      // lists the first statement without moving.
      if (list_statement(first, n > 1 ? n : 0)) debug_message(d.line);
      return;
    }
    ScreenFrame *top = screen_top();
    if (uint32_t field = find_field(name, top ? top->proc : 0); field && !name.empty()) {
      int element = read_subscript(text, pos, field);
      if (element < 0) return;
      while (pos < text.size() && text[pos] == ' ') ++pos;
      // Nothing after the name or subscript shows the field; an equals sign sets it to the rest of
      // the text, so "qty = 5" passes "5".
      if (pos >= text.size()) return show_field(field, element);
      if (text[pos] != '=') return debug_message("Unknown command");
      ++pos;
      while (pos < text.size() && text[pos] == ' ') ++pos;
      return set_field(field, element, text.substr(pos));
    }
    bool digits = !name.empty();
    for (char c : name) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits) {
      // A bare number counts within the listed procedure, which needs a current statement to have
      // been set. 0 is treated as 1.
      if (!d.current_stmt) return debug_message("No current screen");
      int n = std::atoi(name.c_str());
      if (list_statement(first_statement(d.listed_proc), n < 1 ? 1 : n)) debug_message(d.line);
      return;
    }
    debug_message("Name not found");
  } catch (const ot::Error&) {
    debug_message("Name not found");
  }
}

}  // namespace kor
