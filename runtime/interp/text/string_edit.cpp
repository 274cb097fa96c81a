// The STRING statement: insert, overwrite, delete and append on one
// element of an alpha field, every copy limited by the element's size.
#include <cstring>
#include <vector>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/numeric.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/optab/op_layout.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/prog_frame.h"

namespace kor {

namespace ot = optab;
namespace sp = oprec::string_part;

namespace {

// The element being edited: its bytes, size and fill character.
struct Element {
  unsigned char *p;
  long size;
  unsigned char fill;
};

// A text value taken off the evaluation stack into a buffer of its own
// (the value may point into the element itself).
std::vector<unsigned char>& text_buffer() {
  static std::vector<unsigned char> buf;
  return buf;
}

// The entry's text: at most the element's size, cut at the first NUL.
long take_text(uint32_t expr, long limit) {
  if (expr == 0) return 0;
  execute(expr);
  if (stack_depth() < 1) optab_error_abort();
  const stack_item& e = stack_top_item();
  long n = 0;
  std::vector<unsigned char>& buf = text_buffer();
  if (!entry_is_number(e) && e.text) {
    n = tw_alpha_len(e.type);
    if (n > limit) n = limit;
    const void *nul = std::memchr(e.text, 0, static_cast<size_t>(n));
    if (nul) n = static_cast<const unsigned char *>(nul) - e.text;
    if (buf.size() < static_cast<size_t>(n)) buf.resize(static_cast<size_t>(n));
    if (n) std::memcpy(buf.data(), e.text, static_cast<size_t>(n));
  }
  stack_clear();
  return n;
}

// A position or end expression's rounded value.
long take_number(uint32_t expr) {
  execute(expr);
  if (stack_depth() < 1) optab_error_abort();
  long v = dbl_to_long(entry_number(stack_top_item()));
  stack_clear();
  return v;
}

// NUL bytes just before position f (1-based) become blanks.
void blank_nuls_before(Element& el, long f) {
  for (long i = f - 2; i >= 0 && el.p[i] == 0; --i) el.p[i] = ' ';
}

// The text copied in at position f: its characters, the rest of its
// length blanks.
void put_text(Element& el, long f, long n) {
  const unsigned char *text = text_buffer().data();
  long i = 0;
  for (; i < n && text[i] != 0; ++i) el.p[f - 1 + i] = text[i];
  for (; i < n; ++i) el.p[f - 1 + i] = ' ';
}

void insert_at(Element& el, long f, long n) {
  if (f < 1) f = 1;
  long room = el.size - f + 1;
  if (n > room) n = room;
  std::memmove(el.p + f - 1 + n, el.p + f - 1, static_cast<size_t>(room - n));
  blank_nuls_before(el, f);
  put_text(el, f, n);
}

void overwrite_at(Element& el, long f, long n) {
  if (f < 1) f = 1;
  blank_nuls_before(el, f);
  long room = el.size - f + 1;
  put_text(el, f, n > room ? room : n);
}

void delete_range(Element& el, long f, long end) {
  if (end < 1) {
    if (f < 1) return;
    end = f;
  }
  if (f < 1) f = 1;
  long count = end - f + 1;
  std::memmove(el.p + f - 1, el.p + end, static_cast<size_t>(el.size - end));
  std::memset(el.p + el.size - count, el.fill, static_cast<size_t>(count));
}

void append(Element& el, long n) {
  const unsigned char *text = text_buffer().data();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == 0)) --n;
  long last = el.size;
  while (last > 0 && (el.p[last - 1] == ' ' || el.p[last - 1] == 0)) --last;
  long copy = el.size - last < n ? el.size - last : n;
  if (copy > 0) std::memcpy(el.p + last, text, static_cast<size_t>(copy));
  std::memset(el.p + last + copy, el.fill, static_cast<size_t>(el.size - last - copy));
}

// One edit entry.
void run_entry(Element& el, const ot::Rec& e) {
  long n = take_text(e.get(sp::value), el.size);
  long f = 1;
  if (uint32_t pos = e.get(sp::position)) {
    f = take_number(pos);
    if (f > el.size) return;
  }
  long end = 0;
  if (uint32_t to = e.get(sp::end)) {
    end = take_number(to);
    if (end > el.size) end = el.size;
    if (end < f || end < 1) return;
  }
  switch (e.get(sp::kind)) {
    case sp::INSERTING: insert_at(el, f, n); break;
    case sp::REPLACING: overwrite_at(el, f, n); break;
    case sp::DELETING: delete_range(el, f, end); break;
    case sp::APPENDING: append(el, n); break;
    default: optab_error_abort();
  }
}

// Trailing blanks of an 'S' field become NULs (NULs between are passed over).
void nul_trailing_blanks(Element& el) {
  for (long i = el.size - 1; i >= 0; --i) {
    if (el.p[i] == ' ') el.p[i] = 0;
    else if (el.p[i] != 0) break;
  }
}

}  // namespace

void string_edit(uint32_t field, uint32_t subscript, uint32_t edits, uint32_t object) {
  FieldInfo f = field_info(field);
  Element el{field_element(f, object, subscript, 0), static_cast<long>(f.elem_size),
             static_cast<unsigned char>(f.letter == TL_STRING ? 0 : ' ')};
  int16_t saved = exec_state().curr_sub;
  const ot::Table& t = current_program()->table;
  t.walk(edits, sp::size, sp::next, [&](const ot::Rec& e) { run_entry(el, e); });
  if (f.letter == TL_STRING) nul_trailing_blanks(el);
  exec_state().curr_sub = saved;
  join_field(field, object);
}

}  // namespace kor
