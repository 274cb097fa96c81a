// Dumping operation chains opcode by opcode.
#include "compiler/expressions/chain_dump.h"

#include <cstdio>

#include "runtime/base/values/type_word.h"

namespace kor {

namespace {

namespace L = optab;

const char *op_name(int opcode) {
  switch (opcode) {
    case L::op::COMPARE: return "compare";
    case L::op::AND: return "and";
    case L::op::OR: return "or";
    case L::op::MUL: return "multiply";
    case L::op::DIV: return "divide";
    case L::op::ADD: return "add";
    case L::op::SUB: return "subtract";
    case L::op::REM: return "remainder";
    case L::op::NEG: return "negate";
    case L::op::FIELD: return "field";
    case L::op::LITERAL: return "literal";
    case L::op::ARG: return "argument";
    case L::op::CALL_BUILTIN: return "call";
    case L::op::NOP_FIRST: return "nop";
    case L::op::AGGREGATE: return "aggregate";
    case L::op::DATE_LITERAL: return "date-time";
    case L::op::FIELD_NAME: return "field-name";
    case L::op::MODE_VALUE: return "mode";
    case L::op::OBJECT_NAME: return "object-name";
    case L::op::STMT_HEADER: return "statement";
    case L::op::TEXT: return "text";
    case L::op::IF_THEN_ELSE: return "if_then_else";
    default: return "op";
  }
}

// digits is a minimum width, padded with zeros: 0x20 with 4 digits gives "0x0020", and a larger
// value keeps all its digits. The buffer holds the prefix and all 8 digits of a 32-bit value.
std::string hex(std::uint32_t v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%0*X", digits, v);
  return b;
}

// The bytes of a value operation as text: the characters of an alpha
// value, else the value bytes in hexadecimal.
std::string value_text(const L::Table& t, std::uint32_t at, std::uint32_t type, int opcode) {
  // A literal is alpha when bits 0x7800 of its type are clear. The low bits are then its length,
  // so type 0x0005 means 5 characters and 0x07FF is the longest.
  bool alpha = opcode == L::op::LITERAL && (type & 0x7800) == 0;
  std::uint32_t n = alpha ? (type & 0x7FFF) : 0;
  if (!alpha) {
    if (opcode == L::op::DATE_LITERAL)
      n = type == 0x2080 ? 2 : 4;
    else if (opcode != L::op::LITERAL)
      n = 4;
    else
      n = static_cast<std::uint32_t>(value_size(static_cast<type_word>(type)));
  }
  // Empty values return here, before a record of no bytes is asked for.
  if (n == 0) return "\"\"";
  L::Rec r = t.rec(at, n);
  std::string s;
  if (alpha) {
    s = "\"";
    for (std::uint32_t i = 0; i < n; ++i) {
      unsigned char c = r.bytes()[i];
      // Quotes and backslashes are escaped along with unprintable bytes, so the quoted text stays
      // unambiguous and on one line; a newline appears as \x0A.
      if (c >= ' ' && c < 127 && c != '"' && c != '\\') {
        s += static_cast<char>(c);
      } else {
        char b[8];
        std::snprintf(b, sizeof b, "\\x%02X", c);
        s += b;
      }
    }
    return s + "\"";
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", r.bytes()[i]);
    s += b;
  }
  return s;
}

// Declared ahead because operands and dump call each other for nested chains.
void dump(const L::Table& t, std::uint32_t first, int indent, std::string& out, int depth);

void line(std::string& out, int indent, const std::string& text) {
  out.append(static_cast<std::size_t>(indent) * 2, ' ');
  out += text;
  out += '\n';
}

// Prints one operation and then the chains it refers to. The operand text is built first, so a bad
// value offset raises its error before anything of this operation has been written.
void operands(const L::Table& t, const L::Rec& r, int opcode, int indent, std::string& out,
              int depth) {
  std::string s;
  switch (opcode) {
    case L::op::COMPARE:
    case L::op::AND:
    case L::op::OR:
      s = " code=" + hex(r.get(L::op_compare::code), 4) +
          " consumer=" + std::to_string(r.get(L::op_compare::consumer));
      break;
    case L::op::LITERAL:
    case L::op::DATE_LITERAL:
    case L::op::FIELD_NAME:
    case L::op::MODE_VALUE:
    case L::op::OBJECT_NAME: {
      std::uint32_t type = r.get(L::op_literal::type);
      s = " type=" + hex(type, 4) + " value=" +
          value_text(t, r.get(L::op_literal::value), type, opcode);
      if (opcode == L::op::DATE_LITERAL)
        s += std::string(" letter=") + static_cast<char>(r.get(L::op_literal::letter) & 0xFF);
      break;
    }
    case L::op::TEXT:
      s = " item=" + std::to_string(r.get(L::op_text::item)) +
          " length=" + std::to_string(r.get(L::op_text::length));
      break;
    case L::op::CALL_BUILTIN:
      s = " code=" + std::to_string(r.get(L::op_call::code)) +
          " argc=" + std::to_string(r.get(L::op_call::argc));
      break;
    case L::op::FIELD:
      s = " field=" + std::to_string(r.get(L::op_field::field)) +
          " subscript=" + std::to_string(r.get(L::op_field::subscript));
      break;
    case L::op::AGGREGATE:
      // The entry's offset is only printed; the entry itself is not followed.
      s = " entry=" + std::to_string(r.get(L::op_arg::chain));
      break;
    default:
      break;
  }
  // A field operation at offset 40 for field 7 without subscript prints as "40: 10 field field=7
  // subscript=0".
  line(out, indent, std::to_string(r.offset()) + ": " + std::to_string(opcode) + " " +
                        op_name(opcode) + s);
  if (opcode == L::op::ARG) {
    dump(t, r.get(L::op_arg::chain), indent + 1, out, depth + 1);
  } else if (opcode == L::op::IF_THEN_ELSE) {
    const char *names[3] = {"if", "then", "else"};
    L::Field f[3] = {L::op_if_else::condition, L::op_if_else::if_true, L::op_if_else::if_false};
    // Each label stands one step in and its chain two. A branch with offset 0 prints its label
    // alone, since dump has nothing to walk.
    for (int i = 0; i < 3; ++i) {
      line(out, indent + 1, names[i]);
      dump(t, r.get(f[i]), indent + 2, out, depth + 1);
    }
  }
}

void dump(const L::Table& t, std::uint32_t first, int indent, std::string& out, int depth) {
  // The step limit below starts afresh in each call, so it cannot notice an argument or branch
  // that leads back to its own chain. The nesting depth stops that recursion.
  if (depth > 64) {
    line(out, indent, "... nested too deeply");
    return;
  }
  // A table cannot hold more separate operations than its length divided by the smallest
  // operation. With 100 bytes and a minimum of 10 the limit is 11 steps, and a chain that wants a
  // twelfth must be repeating itself.
  std::uint64_t limit = t.ops_length() / L::op::min_size + 1;
  try {
    for (std::uint32_t off = first; off != 0; --limit) {
      if (limit == 0) {
        line(out, indent, "... chain runs in a circle");
        return;
      }
      L::Rec r = t.op(off);
      int opcode = static_cast<int>(r.get(L::op::opcode));
      operands(t, r, opcode, indent, out, depth);
      off = r.get(L::op::next);
    }
  } catch (const L::Error& e) {
    // The error is caught by the call walking the broken chain, so a broken argument ends only its
    // own listing and the enclosing chain goes on.
    line(out, indent, std::string("... broken chain: ") + e.what());
  }
}

}  // namespace

std::string dump_chain(const optab::Table& t, std::uint32_t first, int indent) {
  std::string out;
  dump(t, first, indent, out, 0);
  return out;
}

// Follows the next links only: the opcodes of argument and branch chains are not included.
std::vector<int> chain_opcodes(const optab::Table& t, std::uint32_t first) {
  std::vector<int> v;
  std::uint64_t limit = t.ops_length() / L::op::min_size + 1;
  try {
    for (std::uint32_t off = first; off != 0 && limit--;) {
      L::Rec r = t.op(off);
      v.push_back(static_cast<int>(r.get(L::op::opcode)));
      off = r.get(L::op::next);
    }
  } catch (const L::Error&) {
    // The opcodes gathered before the error are dropped, so that a caller does not take part of a
    // chain for the whole.
    v.clear();
  }
  return v;
}

}  // namespace kor
