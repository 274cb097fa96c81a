// What the output statements share: the frame they work on, checked
// reads of the current table, and values evaluated and formatted for the
// screen (a zero divisor only marks the value, which then shows as '?').
#include <algorithm>
#include <cctype>
#include <cstring>

#include "runtime/base/edit/edit.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/text/text_values.h"
#include "runtime/screen/custom/program_hook.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;

namespace {

// Gives the output statements their frame, window and origins, checked access to the current
// table, and values ready for the screen. An expression runs on the value stack, its top item is
// copied into a shown_value, the stack is cleared, and format_shown turns the copy into text by
// type, letter and optional mask. Table offsets use 0 for "none" throughout, and a bad record
// normally ends in optab_error_abort; literal_text_of is milder and mostly answers false.
constexpr std::size_t kValueMax = 1025;
constexpr std::size_t kShownMax = 1024;
constexpr std::size_t kPictureMax = 199;

const ot::Table& table() { return current_program()->table; }

}  // namespace

// Without a current program there is no output frame, even if the screen stack has one. The
// origins then become 0 and the window the default one.
ScreenFrame *output_frame() { return current_program() ? screen_top() : nullptr; }

model_window *output_window() {
  ScreenFrame *f = output_frame();
  return window_or_default(f ? as_model(f->window) : nullptr);
}

int row_origin() {
  ScreenFrame *f = output_frame();
  return f ? f->row_offset : 0;
}

int column_origin() {
  ScreenFrame *f = output_frame();
  return f ? f->column_offset : 0;
}

custom_list *output_custom_list() {
  ScreenFrame *f = output_frame();
  return f && f->customisation ? custom_list_of(f->customisation) : nullptr;
}

ot::Rec proc_rec(uint32_t proc) { return table_rec(proc, ot::proc::size); }

uint32_t table_offset(op_bytes p) {
  if (!p) return 0;
  const ot::Table& t = table();
  // The end itself is refused too: with a table length of 100, offsets 0 to 99 pass.
  if (p < t.ops() || p >= t.ops() + t.ops_length()) optab_error_abort();
  return static_cast<uint32_t>(p - t.ops());
}

// Turns the table's exceptions into an abort, so callers can use the record without handling
// errors.
ot::Rec table_rec(uint32_t offset, std::size_t size) {
  try {
    return table().rec(offset, static_cast<uint32_t>(size));
  } catch (const ot::Error&) {
    optab_error_abort();
  }
}

bool export_mode() {
  ScreenFrame *f = output_frame();
  return f && (f->flags & SF_EXPORT);
}

shown_value evaluate_shown(uint32_t chain) {
  shown_value v;
  // The guard has to live across the execute call, so that a division by zero inside the chain is
  // only marked.
  ZeroDivideAside marking;
  if (chain) execute(chain);
  // A chain that leaves nothing on the stack, or no chain at all, yields a default shown_value.
  if (stack_depth() < 1) {
    stack_clear();
    return v;
  }
  // This is a reference into the stack, so all that is needed must be copied out before
  // stack_clear.
  const stack_item& e = stack_top_item();
  v.letter = e.letter;
  if (entry_is_number(e)) {
    v.numeric = true;
    v.number = e.num;
    v.type = e.type;
  } else {
    std::size_t n = std::min<std::size_t>(tw_alpha_len(e.type), kValueMax);
    if (e.text) v.text.assign(reinterpret_cast<const char *>(e.text), n);
    // The type is the length actually copied, so an item without text gets length 0.
    v.type = static_cast<type_word>(v.text.size());
  }
  stack_clear();
  return v;
}

static std::string cut_trailing_blanks(std::string t) {
  std::size_t end = t.find_last_not_of(' ');
  // A text of blanks only becomes empty; "ab  " becomes "ab".
  t.resize(end == std::string::npos ? 0 : end + 1);
  return t;
}

std::string picture_text_of(const std::string& text) {
  return cut_trailing_blanks(text.substr(0, kPictureMax));
}

std::string expression_text(uint32_t chain, std::size_t limit, bool lower) {
  if (!chain) return "";
  // The extra byte is for the terminator: a limit of 299 takes a buffer of 300.
  std::string buffer(limit + 1, '\0');
  {
    ZeroDivideAside marking;
    eval_to_text(chain, buffer.data(), buffer.size());
  }
  buffer.resize(std::strlen(buffer.c_str()));
  std::string t = cut_trailing_blanks(buffer);
  if (lower)
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

std::string format_shown(const shown_value& v, type_word type, char letter, const Picture *mask) {
  // The buffer is shared by all calls, so the result is handed back as a string of its own.
  static char out[kShownMax];
  std::size_t n = 0;
  bool numeric_type = tw_numeric(type);
  if (numeric_type || v.numeric) {
    double number = v.numeric ? v.number : 0;
    // Text shown in a numeric type is parsed first; the number starts at 0 in case parsing stores
    // nothing.
    if (!v.numeric) {
      type_word ignored = 0;
      parse_number(v.text, &number, &ignored);
    }
    if (!numeric_type) {  // a number shown in an alpha element: by its own type
      type = v.type;
      letter = v.letter;
    }
    // An alpha letter makes no sense for a number, so it is replaced by the plain number letter
    // before editing.
    if (!letter || letter == TL_ALPHA || letter == TL_STRING || letter == TL_CHAR) letter = TL_NUMBER;
    if (mask && mask->mask_len > 0)
      n = edit_mask(out, sizeof out, &number, type, mask->mask(), letter);
    else
      n = edit_value(out, sizeof out, &number, type, letter, 0);
  } else {
    if (!letter || tw_numeric(type)) letter = TL_ALPHA;
    if (letter != TL_ALPHA && letter != TL_STRING && letter != TL_CHAR) letter = TL_ALPHA;
    type_word width = static_cast<type_word>(std::min<std::size_t>(tw_alpha_len(type), kValueMax));
    n = edit_value(out, sizeof out, v.text.data(), width, letter, v.text.size());
  }
  // The length is capped at the buffer's size, so the copy cannot read beyond it whatever count
  // the editing reports.
  return std::string(out, std::min(n, kShownMax));
}

// Answers true only for a chain that is one single text constant, whose text can be had without
// executing anything. Either output pointer may be null.
bool literal_text_of(uint32_t chain, std::string *text, int *length) {
  if (!chain) return false;
  ot::Rec op;
  try {
    op = table().op(chain);
  } catch (const ot::Error&) {
    return false;
  }
  // A following operation means the value is computed, so it is no plain literal.
  if (op.get(ot::op::next) != 0) return false;
  int code = op.bytes()[3];
  if (code == rc::LITERAL) {
    type_word t = static_cast<type_word>(op.get(ot::op_literal::type));
    if (tw_numeric(t)) return false;
    int n = tw_alpha_len(t);
    ot::Rec value = table_rec(op.get(ot::op_literal::value), static_cast<std::size_t>(n));
    if (!value && n) return false;
    if (text) text->assign(reinterpret_cast<const char *>(value.bytes()), static_cast<std::size_t>(n));
    if (length) *length = n;
    return true;
  }
  if (code == rc::TEXT) {
    try {
      ot::Rec item = table().text_item(static_cast<int>(op.get(ot::op_text::item)));
      std::string_view t = table().text(item.get(ot::text_item::text));
      int n = static_cast<int>(op.get(ot::op_text::length));
      if (n <= 0 || static_cast<std::size_t>(n) > t.size()) n = static_cast<int>(t.size());
      if (text) text->assign(t.data(), static_cast<std::size_t>(n));
      // The stored length is reported even where the text is shorter: "abc" with a stored length
      // of 10 gives three characters and length 10.
      if (length) *length = static_cast<int>(op.get(ot::op_text::length));
      return true;
    } catch (const ot::Error&) {
      return false;
    }
  }
  return false;
}

}  // namespace kor
