// return_params: a unit's RETURNING values handed back, into the
// caller's target fields within a run, into the run frame's list at the
// top of a CALL run, into the reply of a service's call, or into the -p
// file at the top of the first run.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/stack.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/frames/procedure.h"
#include "runtime/interp/run/run_hooks.h"
#include "runtime/interp/run/run_options.h"
#include "runtime/interp/text/text_values.h"

namespace kor {

namespace ot = optab;
namespace rc = oprec;
namespace pr = optab::proc;

namespace {

// A returning value's line buffer: at most 1122 characters.
constexpr size_t kReturnLine = 1123;
// The characters of a value the service writes between its quotes.
constexpr size_t kQuotedText = 1120;

// One returned field into one target of the caller.  The value is read in
// the called program, stored in the caller's.
void return_into(const FieldInfo& value, ScreenFrame& frame, const ot::Rec& target,
                 ProgFrame& callee, ProgFrame& to) {
  set_program(&to);
  uint32_t field = target.get(rc::ret_entry::field);
  uint32_t subscript = target.get(rc::ret_entry::subscript);
  FieldInfo dst = field_info(field);
  if (dst.type == value.type && dst.letter == value.letter && dst.occurs == value.occurs &&
      dst.elem_size == value.elem_size && subscript == 0) {
    set_program(&callee);
    const unsigned char *from = field_element(value, 0, 0, 0, &frame);
    set_program(&to);
    std::memmove(field_element(dst, 0, 0, 0), from, size_t(dst.elem_size) * size_t(dst.occurs));
    for (int i = 0; i < dst.occurs; ++i) {
      exec_state().curr_sub = static_cast<int16_t>(i);
      join_field(field, 0);
    }
    return;
  }
  if (value.occurs > 1 && (dst.occurs != value.occurs || subscript != 0))
    exec_error("Internal error 1 in return_params");
  if (value.occurs == 1 && dst.occurs > 1 && subscript == 0)
    exec_error("Internal error 2 in return_params");
  field_element(dst, 0, subscript, 0);
  int first = exec_state().curr_sub + 1;
  for (int i = 0; i < value.occurs && first + i <= dst.occurs; ++i) {
    set_program(&callee);
    stack_clear();
    push_fld(field_element(value, 0, 0, i + 1, &frame), value.type, value.letter);
    set_program(&to);
    pop_fld(field_element(dst, 0, 0, first + i), dst.type, dst.letter);
    join_field(field, 0);
  }
}

// Where a returned element comes from: its field_desc, the field's
// element count and the element's index (from 0).
struct ReturnedElement {
  uint32_t field;
  int occurs;
  int index;
};

// Each returned element as a text, in the order of the RETURNING list.
template <class Fn>
void each_returned_text(const ot::Table& t, const ot::Rec& p, ScreenFrame& frame, Fn fn) {
  t.walk(p.get(pr::returning), ot::param_entry::size, ot::param_entry::next, [&](const ot::Rec& e) {
    uint32_t desc = e.get(ot::param_entry::field);
    FieldInfo f = field_info(desc);
    for (int i = 1; i <= f.occurs; ++i) {
      char text[kReturnLine];
      stack_clear();
      push_fld(field_element(f, 0, 0, i, &frame), f.type, f.letter);
      fn(eval_to_text(0, text, sizeof text), ReturnedElement{desc, f.occurs, i - 1});
    }
  });
}

// A value as the service writes it: the opening double quote, the text
// with each double quote doubled (at most kQuotedText characters, a
// doubled quote never split), trailing blanks and control characters
// cut.  Empty when nothing of the text is left.
std::string quoted_value(const char *text) {
  std::string q = "\"";
  size_t used = 0;
  for (const char *c = text; *c; ++c) {
    size_t need = *c == '"' ? 2 : 1;
    if (used + need > kQuotedText) break;
    q.append(need, *c);
    used += need;
  }
  while (q.size() > 1 && static_cast<unsigned char>(q.back()) < '!') q.pop_back();
  return q.size() > 1 ? q : std::string();
}

// The name a returned field is known by outside: its column name, else
// its own.
std::string outside_name(const ot::Table& t, uint32_t field) {
  ot::Rec f = t.rec(field, ot::field::size);
  uint32_t column = f.get(ot::field::column);
  return t.name(column ? column : f.get(ot::field::name));
}

// The service's reply: "status=N", then, unless the status is negative,
// the returned elements that are not empty as name=value in parentheses.
void write_service_reply(void (*reply)(const char *), const ot::Table& t, const ot::Rec& p,
                         ScreenFrame& frame) {
  int status = exit_status();
  reply(("status=" + std::to_string(status)).c_str());
  if (!p.get(pr::returning) || status < 0) {
    reply("\n");
    return;
  }
  reply(" (");
  bool first = true;
  each_returned_text(t, p, frame, [&](const char *text, const ReturnedElement& e) {
    std::string value = quoted_value(text);
    if (value.empty()) return;
    std::string item = first ? "" : ",";
    first = false;
    item += outside_name(t, e.field);
    if (e.occurs > 1) item += "[" + std::to_string(e.index) + "]";
    item += "=" + value + "\"";
    reply(item.c_str());
  });
  reply(")\n");
}

// The -p file: one line per returned element.  A link in its place is
// never followed; a file made here is the owner's only.
void write_parameters_file(const std::string& path, const ot::Table& t, const ot::Rec& p,
                           ScreenFrame& frame) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) misc_error("Can't create parameters file '%s' (errno=%d)", path.c_str(), errno);
  std::string out;
  each_returned_text(t, p, frame, [&](const char *text, const ReturnedElement&) {
    out += text;
    out += '\n';
  });
  bool ok = true;
  for (size_t done = 0; ok && done < out.size();) {
    ssize_t n = write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) misc_error("Can't write parameters file '%s' (errno=%d)", path.c_str(), saved);
}

}  // namespace

void return_params(uint32_t proc, ScreenFrame& frame, uint32_t returns, ProgFrame *caller) {
  ProgFrame& callee = *current_program();
  const ot::Table& t = callee.table;
  ot::Rec p = t.rec(proc, pr::size);
  if (caller || frame.previous) {
    ProgFrame& to = caller ? *caller : callee;
    uint32_t entry = p.get(pr::returning);
    uint64_t limit = t.ops_length() / ot::param_entry::size + 1;
    while (entry && returns) {
      if (limit-- == 0) optab_error_abort();
      ot::Rec e = t.rec(entry, ot::param_entry::size);
      FieldInfo value = field_info(e.get(ot::param_entry::field));
      set_program(&to);
      ot::Rec target = to.table.rec(returns, rc::ret_entry::size);
      return_into(value, frame, target, callee, to);
      set_program(&callee);
      entry = e.get(ot::param_entry::next);
      returns = target.get(rc::ret_entry::next);
    }
    set_program(&callee);
    return;
  }
  ProgFrame *run = run_frame();
  if (run && run->caller) {
    each_returned_text(t, p, frame, [&](const char *text, const ReturnedElement&) {
      run->returned.push_back(std::string(text).substr(0, 1024));
    });
    return;
  }
  if (run_settings().service_mode && run_hooks().service_reply) {
    write_service_reply(run_hooks().service_reply, t, p, frame);
    return;
  }
  const std::string& path = run_settings().params_file;
  if (!path.empty()) write_parameters_file(path, t, p, frame);
}

}  // namespace kor
