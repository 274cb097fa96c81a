// The statement lister: a statement header turned into one line of text
// ("<procedure>+<n>: <keyword> <operands>"), with the expression printer
// that rebuilds infix expressions from the compiled operations, IN lists
// and BETWEEN included.  Every text is cut at its limit, never overrun.
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/base/edit/edit.h"
#include "runtime/base/services/screen_statements.h"
#include "runtime/base/values/storage.h"
#include "runtime/base/verbs.h"
#include "runtime/interp/debug/debug_state.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace ot = optab;

namespace {

// Turns a statement into its one-line listing. list_statement finds the statement header, numbers
// it along the chain of the listed procedure and asks details for the operands; details hands
// operation chains to print_expression, where print_op works them off on a stack of partial texts.
// Offsets are read through the table of current_program(), so that must be the program they belong
// to. The line and the position are left in the shared DebugState; debug_statement_text puts the
// position back for callers that want the text alone.
const ot::Table& tab() { return current_program()->table; }

// The verb code of mail_logon (and mail_login).
constexpr uint32_t kMailLogonVerb = 0x0A37;

// Asks for a record of at + 3 bytes so that the field lies inside it. Offset 0 yields 0, which
// lets calls nest: at3(at3(x, 6), 0) is 0 when the first link is missing.
uint32_t at3(uint32_t rec, int at) {
  if (!rec) return 0;
  ot::Rec r = tab().rec(rec, static_cast<uint32_t>(at + 3));
  return r.get(ot::Field{static_cast<uint16_t>(at), 3});
}

uint32_t at2(uint32_t rec, int at) {
  if (!rec) return 0;
  ot::Rec r = tab().rec(rec, static_cast<uint32_t>(at + 2));
  return r.get(ot::Field{static_cast<uint16_t>(at), 2});
}

// The early return also keeps max - s.size() from wrapping. With 78 characters and a limit of 80,
// a five-letter text adds its first two.
void append_cut(std::string& s, const std::string& add, size_t max) {
  if (s.size() >= max) return;
  s.append(add, 0, max - s.size());
}

// The expression printer's stack of partial texts, in storage of its own.
struct Printer {
  std::vector<std::string> parts;
  // Set once the lower bound of a BETWEEN is printed, cleared by the logic operation that joins
  // the upper bound.
  bool between = false;
  // 0 outside an IN list, 1 while its values are being read, -1 once the brace is closed but the
  // logic operation behind it still has to be absorbed.
  int in_list = 0;

  void push(const std::string& t) { parts.push_back(t.substr(0, kExprTextMax)); }
  std::string pop() {
    if (parts.empty()) return {};
    std::string t = parts.back();
    parts.pop_back();
    return t;
  }
  // The right operand is on top, so it is popped before the left one. Modes 1 and 2 add
  // parentheses, which keeps the grouping plain without precedence rules; mode 4 joins bare pieces
  // of a list or range.
  void combine(const std::string& text, int mode) {
    std::string right = pop();
    std::string out;
    switch (mode) {
      case 0: out = text + "(" + right + ")"; break;
      case 1: out = "(" + text + right + ")"; break;
      case 2: out = "(" + pop() + text + right + ")"; break;
      case 3: out = text + "[" + right + "]"; break;
      default: out = pop() + text + right; break;
    }
    push(out);
  }
  void append(const std::string& text) {
    if (parts.empty()) parts.emplace_back();
    append_cut(parts.back(), text, kExprTextMax);
  }
  std::string joined() const {
    std::string s;
    for (const std::string& p : parts) append_cut(s, p, kExprTextMax);
    return s;
  }
};

std::string number_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::string value_text(uint32_t value, type_word t, size_t alpha_cut) {
  if (tw_numeric(t)) {
    const unsigned char *p = tab().rec(value, static_cast<uint32_t>(value_size(t))).bytes();
    double d = 0;
    key_to_dbl(p, t, &d);
    return number_text(d);
  }
  size_t len = std::min<size_t>(static_cast<size_t>(tw_alpha_len(t)), 255);
  if (len > alpha_cut) len = alpha_cut;
  const unsigned char *p = len ? tab().rec(value, static_cast<uint32_t>(len)).bytes() : nullptr;
  std::string s = p ? std::string(reinterpret_cast<const char *>(p), len) : std::string();
  return "'" + s + "'";
}

void print_chain(Printer& pr, uint32_t off, int depth);

// An IN list or BETWEEN arrives as several comparisons. For a in {1, 2}, the first carries in_list
// and makes "a in {1"; the second, without it, adds ", 2" and the closing brace. In a BETWEEN the
// second one returns early and leaves the upper bound on the stack for print_logic.
void print_compare(Printer& pr, uint16_t flags) {
  bool in = flags & ot::op_compare::in_list;
  if (in && pr.in_list == 0) {
    bool between;
    bool negated = false;
    // With 0x1000 set, 0x2000 tells BETWEEN from IN; without it 0x2000 reads the other way round
    // and the text is negated. So 0x3000 is between, 0x1000 in, 0x2000 not in and 0 not between.
    if (flags & 0x1000) {
      between = flags & 0x2000;
    } else {
      between = !(flags & 0x2000);
      negated = true;
    }
    std::string t = std::string(" ") + (negated ? "not " : "") + (between ? "between " : "in {");
    pr.combine(t, 4);
    if (between) pr.between = true;
    else pr.in_list = 1;
    return;
  }
  if (pr.in_list != 0) {
    pr.combine(", ", 4);
    if (!in) {
      pr.append("} ");
      pr.in_list = -1;
    }
    return;
  }
  if (pr.between) return;
  std::string op = " ";
  if (flags & 0x4000) op += "<";
  if (flags & 0x2000) op += ">";
  if (flags & 0x1000) op += "=";
  op += " ";
  pr.combine(op, 2);
}

// Logic operations that belong to a list or range are absorbed: the one after a BETWEEN becomes
// its " and ", those met while a list is open print nothing, and the one after the closing brace
// resets in_list so that later comparisons print normally.
void print_logic(Printer& pr, const char *word) {
  if (pr.between) {
    pr.combine(" and ", 4);
    pr.between = false;
  } else if (pr.in_list == 0) {
    pr.combine(word, 2);
  } else if (pr.in_list == -1) {
    pr.in_list = 0;
  }
}

void print_op(Printer& pr, const ot::Rec& r, int depth) {
  int code = static_cast<int>(r.get(ot::op::opcode));
  switch (code) {
    case 1: print_compare(pr, static_cast<uint16_t>(r.get(ot::op_compare::code))); break;
    case 2: print_logic(pr, " and "); break;
    case 3: print_logic(pr, " or "); break;
    case 4: pr.combine(" * ", 2); break;
    case 5: pr.combine(" / ", 2); break;
    case 6: pr.combine(" + ", 2); break;
    case 7: pr.combine(" - ", 2); break;
    case 8: pr.combine(" % ", 2); break;
    case 9: pr.combine(" -", 1); break;
    case 10: {
      uint32_t sub = r.get(ot::op_field::subscript);
      std::string name = field_name(r.get(ot::op_field::field));
      if (sub) {
        print_chain(pr, sub, depth + 1);
        pr.combine(name, 3);
      } else {
        pr.push(name);
      }
      break;
    }
    case 11: case 65: case 68:
      pr.push(value_text(r.get(ot::op_literal::value),
                         static_cast<type_word>(r.get(ot::op_literal::type)), 255));
      break;
    case 12:
      print_chain(pr, r.get(ot::op_arg::chain), depth + 1);
      // The blank parts the arguments, since the call joins them with nothing between: a and b
      // print as name(a b ).
      pr.append(" ");
      break;
    case 13: {
      int argc = static_cast<int>(r.get(ot::op_call::argc));
      std::string args;
      // A count larger than the stack would make the unsigned subtractions below wrap.
      if (argc > static_cast<int>(pr.parts.size())) argc = static_cast<int>(pr.parts.size());
      uint32_t word = tab().debug() ? r.get(ot::op_call::verb) : 0;
      uint32_t verb = word ? at2(word, 2) : 0;
      // mail_logon's password never reaches the window or the trace file.
      if (verb == kMailLogonVerb && argc >= 2) pr.parts[pr.parts.size() - argc + 1] = "'****'";
      // The arguments are the top argc parts, joined in the order they were pushed: with five
      // parts and argc 3, indexes 2, 3 and 4.
      for (size_t i = pr.parts.size() - static_cast<size_t>(argc); i < pr.parts.size(); ++i)
        append_cut(args, pr.parts[i], kExprTextMax);
      pr.parts.resize(pr.parts.size() - static_cast<size_t>(argc));
      // Pushed even when empty, so that combine pops this text and not an operand of the
      // surrounding expression.
      pr.push(args);
      std::string name = "????";
      if (word) {
        const char *w = verb_name(verb);
        name = w ? w : "????";
      }
      pr.combine(name, 0);
      break;
    }
    case 66: case 67: {
      uint32_t v = r.get(ot::op_literal::value);
      type_word t = static_cast<type_word>(r.get(ot::op_literal::type));
      double d = 0;
      // The literal's number is itself a table offset; its record holds the name's offset at 3 for
      // code 66 and at 0 for code 67. Where no name applies an empty text is pushed, so a
      // following operator still finds its operand.
      key_to_dbl(tab().rec(v, static_cast<uint32_t>(value_size(t))).bytes(), t, &d);
      if (code == 67 && d < 0) pr.push("show");
      else if (d > 0) pr.push(tab().name(at3(static_cast<uint32_t>(d), code == 66 ? 3 : 0)));
      else pr.push("");
      break;
    }
    case 87: {
      int item = static_cast<int>(r.get(ot::op_text::item));
      std::string text;
      // Caught here and not in list_statement, so an unreadable text item costs its own text,
      // shown as '', and not the whole line.
      try {
        ot::Rec ti = tab().text_item(item);
        text = std::string(tab().text(ti.get(ot::text_item::text)));
      } catch (const ot::Error&) {
      }
      pr.push("'" + text + "'");
      break;
    }
    default:
      break;
  }
}

// Nested subscripts and arguments raise depth and are dropped past 64; the guard ends a chain that
// links back to itself.
void print_chain(Printer& pr, uint32_t off, int depth) {
  if (depth > 64) return;
  int guard = 0;
  while (off && ++guard < 100000) {
    ot::Rec r = tab().op(off);
    print_op(pr, r, depth);
    off = r.get(ot::op::next);
  }
}

std::string print_expression(uint32_t off) {
  Printer pr;
  print_chain(pr, off, 0);
  return pr.joined();
}

std::string object_name(uint32_t object) { return object ? tab().name(at3(object, 3)) : ""; }

// The details appended after the keyword.
std::string details(const std::string& kw, uint32_t v, std::string& expr) {
  uint32_t x = at3(v, 4);
  auto is = [&](std::initializer_list<const char *> words) {
    for (const char *w : words)
      if (kw == w) return true;
    return false;
  };
  auto subscript = [&](uint32_t sub) {
    return sub ? "[" + print_expression(sub) + "]" : std::string();
  };
  if (is({"if", "else_if", "while", "for"})) expr = print_expression(x);
  else if (kw == "switch") return " on " + print_expression(x);
  else if (kw == "case") {
    std::string s;
    int guard = 0;
    for (uint32_t e = x; e && ++guard < 10000; e = at3(e, 0)) {
      type_word t = static_cast<type_word>(at2(e, 6));
      s += " " + value_text(at3(e, 3), t, 49);
    }
    return s;
  } else if (is({"print", "display"})) {
    uint32_t e = at3(x, 6);
    if (!e) return " box";
    expr = print_expression(e);
  } else if (kw == "set") {
    std::string s = " " + field_name(at3(v, 9)) + subscript(at3(v, 12)) + " =";
    expr = print_expression(x);
    return s;
  } else if (kw == "accept") return " " + field_name(at3(x, 9)) + subscript(at3(x, 12));
  else if (kw == "do") return " " + proc_name(x);
  else if (is({"get", "position"})) return " " + object_name(at3(x, 0));
  else if (is({"delete", "insert", "update", "initialise", "initialize", "restore", "save"}))
    return " " + object_name(x);
  else if (is({"close", "unlock"})) {
    if (!x) return " all";
    return " " + object_name(x) + (at2(v, 7) ? " and remove" : "");
  } else if (kw == "open") {
    std::string s = " " + object_name(at3(x, 0));
    if (uint32_t f = at3(x, 3)) s += " file is " + print_expression(f);
    return s;
  } else if (kw == "extract") return " " + object_name(at3(at3(x, 0), 0));
  else if (kw == "serial")
    return " " + object_name(at3(at3(x, 6), 0)) + " " + field_name(at3(x, 0));
  else if (kw == "option") {
    const char *label = screen_statements().option_label(tab().ops() + v);
    return " '" + std::string(label ? label : "") + "'";
  } else if (is({"abort", "message"})) expr = print_expression(at3(x, 3));
  else if (is({"call", "spl", "command", "enquire", "enquiry", "query", "sql"}))
    expr = print_expression(at3(x, 2));
  return "";
}

bool is_header(uint32_t off) { return tab().op(off).get(ot::op::opcode) == ot::op::STMT_HEADER; }

}  // namespace

std::string proc_name(uint32_t proc) { return proc ? tab().name(at3(proc, 30)) : ""; }
std::string field_name(uint32_t field) { return field ? tab().name(at3(field, 3)) : ""; }

// The keyword of a statement header, nullptr when the word has none.
const char *header_keyword(uint32_t h) {
  uint32_t w = at3(h, 12);
  uint32_t id = w ? tab().rec(w, 4).get(ot::Field{0, 4}) : 0;
  return id ? verb_name(id) : nullptr;
}

// The header that opens a section is no statement of its own.
bool section_header(uint32_t h) {
  try {
    // A section header with no following statement at offset 4 is kept as a statement, because
    // first_statement would have nothing to move on to.
    if (!h || !is_header(h) || !at3(h, 4)) return false;
    const char *kw = header_keyword(h);
    if (!kw) return false;
    std::string k = kw;
    return k == "detail" || k == "before" || k == "after";
  } catch (const ot::Error&) {
    return false;
  }
}

uint32_t first_statement(uint32_t proc) {
  if (!proc) return 0;
  for (int at : {51, 57, 54}) {
    uint32_t chain = at3(proc, at);
    int guard = 0;
    while (chain && ++guard < 100000) {
      if (is_header(chain)) return section_header(chain) ? at3(chain, 4) : chain;
      chain = tab().op(chain).get(ot::op::next);
    }
  }
  return 0;
}

// The search moves forward from op to the next header. With n 0 that header is listed and its
// number worked out; otherwise n picks a statement counted from the start of listed_proc. False
// means no header or an unreadable table, and then the line stays empty.
bool list_statement(uint32_t op, int n) {
  DebugState& d = dbg();
  d.line.clear();
  try {
    int guard = 0;
    while (op && !is_header(op) && ++guard < 100000) op = tab().op(op).get(ot::op::next);
    if (!op || !is_header(op)) {
      debug_message("At end of procedure");
      return false;
    }
    d.current_stmt = op;
    uint32_t first = first_statement(d.listed_proc);
    if (n == 0) {
      int count = 1;
      // Statements are linked at offset 4 and counted from 1, so the third one stops the loop with
      // count 3. The bound keeps the count within int16_t and ends a looping chain.
      for (uint32_t s = first; s && s != op && count < 32767; s = at3(s, 4)) ++count;
      d.stmt_number = static_cast<int16_t>(count);
    } else if (first) {
      uint32_t s = first;
      int count = 1;
      // Stops at the last statement when n is too large: 7 in a chain of four lists number 4 and
      // says (end).
      while (count < n && at3(s, 4)) {
        s = at3(s, 4);
        ++count;
      }
      if (count < n) debug_message("(end)");
      d.current_stmt = s;
      d.stmt_number = static_cast<int16_t>(count);
    }
    uint32_t h = d.current_stmt;
    std::string line = proc_name(d.listed_proc) + "+" + std::to_string(d.stmt_number) + ": ";
    uint32_t word_id = 0;
    if (uint32_t w = at3(h, 12)) word_id = tab().rec(w, 4).get(ot::Field{0, 4});
    const char *kw = header_keyword(h);
    std::string keyword;
    if (kw) {
      keyword = kw;
      line += keyword;
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "wordid=%lx", static_cast<unsigned long>(word_id));
      line += buf;
    }
    std::string expr;
    uint32_t v = tab().op(h).get(ot::op::next);
    if (v && kw) append_cut(line, details(keyword, v, expr), kDebugLineMax);
    if (!expr.empty()) append_cut(line, " " + expr, kDebugLineMax);
    // Cuts once more, because append_cut leaves alone a line that the names have already made too
    // long.
    d.line = line.substr(0, kDebugLineMax);
  } catch (const ot::Error&) {
    debug_message("At end of procedure");
    return false;
  }
  return true;
}

// Saves and restores the position that list_statement overwrites; the DebugState line is left
// holding the text returned here. A proc of 0 keeps the listed procedure.
std::string debug_statement_text(uint32_t stmt, uint32_t proc) {
  DebugState& d = dbg();
  uint32_t listed = d.listed_proc;
  int16_t number = d.stmt_number;
  uint32_t current = d.current_stmt;
  if (proc) d.listed_proc = proc;
  list_statement(stmt, 0);
  std::string line = d.line;
  d.listed_proc = listed;
  d.stmt_number = number;
  d.current_stmt = current;
  return line;
}

}  // namespace kor
