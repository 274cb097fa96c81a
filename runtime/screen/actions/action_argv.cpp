// The argument vector of a customisation action: the run text cut into
// words, field names replaced by the fields' values, the value handed
// along and, for a 4GL program, korspl with its return file in front.
// Every value is one argument: nothing in it is scanned or split.
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/base/edit/edit.h"
#include "runtime/base/install/install.h"
#include "runtime/base/install/tempfile.h"
#include "runtime/base/messages/messages.h"
#include "runtime/base/services/screen.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/screen/actions/actions.h"
#include "runtime/screen/statements/display.h"

namespace kor {

namespace ot = optab;

namespace {

// A longer reference is refused before any parsing or table lookup.
constexpr std::size_t kFieldRefMax = 99;
// Room allowed for an edited number; alphanumeric fields use their own declared length instead.
constexpr int kNumericWidth = 20;

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

void cut_trailing_blanks(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// The first record of list whose name is name, by the record's name field.
uint32_t named_in(uint32_t first, std::size_t size, ot::Field link, ot::Field name_field,
                  const std::string& name) {
  const ot::Table& t = current_program()->table;
  uint32_t found = 0;
  // The walk visits the whole chain, so the test on found is what keeps the first match when names
  // repeat. Case is ignored, and 0 means no match.
  t.walk(first, static_cast<uint32_t>(size), link, [&](const ot::Rec& r) {
    if (!found && strcasecmp(t.name(r.get(name_field)).c_str(), name.c_str()) == 0)
      found = r.offset();
  });
  return found;
}

// The field of that name among an object's record fields.
uint32_t object_field(uint32_t object, const std::string& name) {
  const ot::Table& t = current_program()->table;
  uint32_t found = 0;
  // A record field holds only a link to its field, so the name compared is read from the linked
  // field record, and it is that field's offset which is returned.
  t.walk(t.rec(object, ot::object::size).get(ot::object::record), ot::record_field::size,
         ot::record_field::next_field, [&](const ot::Rec& r) {
           if (found) return;
           uint32_t f = r.get(ot::record_field::field);
           if (strcasecmp(t.name(t.rec(f, ot::field::size).get(ot::field::name)).c_str(),
                          name.c_str()) == 0)
             found = f;
         });
  return found;
}

// "[n]" after a field name: n above 0, then nothing but blanks.
bool parse_subscript(const std::string& text, int *out) {
  // The text starts just after the opening bracket and must still hold the closing one, so "[ 3 ]"
  // arrives here as " 3 ]".
  std::size_t i = 0;
  while (i < text.size() && blank(text[i])) ++i;
  std::size_t digits = i;
  // Digits are taken only while n is below 100000, which keeps n at 999999 or less and so within
  // an int. For "1234567]" the loop stops at 123456, and the 7 left over fails the test for the
  // closing bracket.
  long n = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 100000) n = n * 10 + (text[i++] - '0');
  if (i == digits) return false;
  while (i < text.size() && blank(text[i])) ++i;
  if (i >= text.size() || text[i] != ']') return false;
  for (++i; i < text.size(); ++i)
    if (!blank(text[i])) return false;
  if (n <= 0) return false;
  *out = static_cast<int>(n);
  return true;
}

// The value of a field reference as an argument: edited at the field's
// display width, trailing blanks cut; empty for a field without storage.
std::string field_argument(const field_ref& r) {
  FieldInfo info = field_info(r.field);
  unsigned char *p = field_element(info, r.object, 0, r.subscript);
  if (!p) return "";
  int width = tw_numeric(info.type) ? kNumericWidth : tw_alpha_len(info.type);
  // The buffer has one byte more than the width; the resize below caps the reported length at the
  // width, so that extra byte never reaches the argument.
  std::string text(static_cast<std::size_t>(width) + 1, '\0');
  std::size_t n = edit_fld(text.data(), text.size(), p, info.type, info.letter);
  text.resize(std::min(n, static_cast<std::size_t>(width)));
  cut_trailing_blanks(text);
  return text;
}

// The argument vector as it is filled, within its entry and byte limits.
struct arg_builder {
  arg_vector& argv;
  int bytes = 0;
  bool full = false;

  // One entry of kActionArgsMax is always held back.
  int entries_left() const { return kActionArgsMax - 1 - static_cast<int>(argv.size()); }
  bool add(const std::string& text) {
    // Each argument is charged one byte beyond its length, so "abc" uses 4 of kActionTextMax and
    // an empty argument still uses 1.
    int need = static_cast<int>(text.size()) + 1;
    if (entries_left() < 1 || bytes + need > kActionTextMax) {
      // A refused argument leaves the vector and byte count unchanged. The flag stays set, so the
      // caller can add several arguments and test once afterwards.
      full = true;
      return false;
    }
    argv.push_back(text);
    bytes += need;
    return true;
  }
};

// Clearing the path after the unlink tells the caller there is no file left to read or remove. A
// null or empty path is accepted.
void remove_file(std::string *path) {
  if (path && !path->empty()) {
    unlink(path->c_str());
    path->clear();
  }
}

}  // namespace

// Quotes may open anywhere in a word and join what touches them: ab"c d"e becomes the one word abc
// de, marked quoted. A pair of quotes with nothing between gives an empty word, which is kept.
// Inside one kind of quote the other kind is plain text.
std::vector<run_word> split_run_words(const std::string& text) {
  std::vector<run_word> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    if (i >= text.size()) break;
    run_word w;
    while (i < text.size() && !blank(text[i])) {
      char c = text[i];
      if (c != '"' && c != '\'') {
        w.text += text[i++];
        continue;
      }
      w.quoted = true;
      std::size_t end = text.find(c, i + 1);
      // An unclosed quote takes the rest of the text, blanks included.
      if (end == std::string::npos) end = text.size();
      w.text.append(text, i + 1, end - i - 1);
      i = end < text.size() ? end + 1 : end;
    }
    words.push_back(std::move(w));
  }
  return words;
}

// Accepts name, name[n], object.name and object.name[n]; "order.line[3]" splits into order, line
// and "3]". The result is written only on success, so *out is unchanged when false is returned.
bool resolve_field_ref(const std::string& text, field_ref *out) {
  if (text.size() > kFieldRefMax || !current_program()) return false;
  std::string object_name, name = text, subscript;
  std::size_t dot = text.find('.');
  if (dot != std::string::npos) {
    if (text.find('.', dot + 1) != std::string::npos) return false;
    object_name = trimmed(text.substr(0, dot));
    name = text.substr(dot + 1);
  }
  std::size_t bracket = name.find('[');
  if (bracket != std::string::npos) {
    if (name.find('[', bracket + 1) != std::string::npos) return false;
    subscript = name.substr(bracket + 1);
    name = name.substr(0, bracket);
  }
  name = trimmed(name);
  if (name.empty()) return false;
  field_ref r;
  // Testing the bracket as well sends "name[" to the parser, which refuses it; otherwise it would
  // pass as a name without subscript.
  if (!subscript.empty() || bracket != std::string::npos)
    if (!parse_subscript(subscript, &r.subscript)) return false;
  const ot::Table& t = current_program()->table;
  try {
    if (dot != std::string::npos) {
      r.object = named_in(t.head(ot::header::first_object), ot::object::size, ot::object::next,
                          ot::object::name, object_name);
      if (!r.object) return false;
      r.field = object_field(r.object, name);
    } else {
      // An unqualified name is looked up first among the locals of the output frame's unit, then
      // in the program's field list, so a local hides a program field of the same name.
      ScreenFrame *f = output_frame();
      if (f && f->proc)
        r.field = named_in(proc_rec(f->proc).get(ot::proc::locals), ot::field::size,
                           ot::field::next, ot::field::name, name);
      if (!r.field)
        r.field = named_in(t.head(ot::header::first_field), ot::field::size, ot::field::next,
                           ot::field::name, name);
    }
  } catch (const ot::Error&) {
    // A table error during the lookup counts as an unresolved name.
    return false;
  }
  if (!r.field) return false;
  if (r.subscript > field_info(r.field).occurs) return false;
  *out = r;
  return true;
}

// Returns 0 when the vector is ready and -1 after showing a message; argv may then be partly
// filled and must not be run. On success a non-empty *return_file names a temporary file that the
// caller now has to remove.
int build_action_argv(arg_vector& argv, const std::string& run, const char *value, int value_size,
                      uint32_t type, std::string *return_file) {
  argv.clear();
  arg_builder b{argv};
  bool korvel = type & cf_korvel;
  if (korvel) {
    // The root is joined without a separator, so it must already end in one.
    b.add(install_dirs().root + "bin/korspl");
    if (screen().batch_mode()) b.add("-b");
    if (value && value_size > 0 && return_file) {
      if (temp_file_create("", "", true, *return_file) != 0) {
        screen().display_message_fmt("Could not create temporary return file (errno=%d)", errno);
        return_file->clear();
        return -1;
      }
      b.add("-p");
      b.add(*return_file);
    }
  }
  std::vector<run_word> words = split_run_words(run);
  for (std::size_t i = 0; i < words.size() && !b.full; ++i) {
    const run_word& w = words[i];
    // The first word is the program to run and is taken literally, as is any word with quotes in
    // it. Every other word must name a field: in lpr "-h" cust.name only the last is replaced by a
    // value.
    if (i == 0 || w.quoted) {
      b.add(w.text);
      continue;
    }
    std::string name = w.text;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    field_ref ref;
    if (!resolve_field_ref(name, &ref)) {
      screen().display_message_fmt("%s %s", get_msg(10083), name.c_str());
      // Nothing will be run to fill the return file, so it is removed before failing.
      remove_file(return_file);
      return -1;
    }
    b.add(field_argument(ref));
  }
  if (!b.full && value && value_size > 0 && b.entries_left() >= 1) {
    // The length is bounded by value_size, so the value needs no terminating null.
    std::string v(value, strnlen(value, static_cast<std::size_t>(value_size)));
    cut_trailing_blanks(v);
    b.add(v);
  }
  if (b.full) {
    screen().display_message(get_msg(10085));
    remove_file(return_file);
    return -1;
  }
  ProgFrame *run_state = run_frame();
  // Two free entries are required, so there is room for the switch and at least one parameter.
  // Copying starts at the second element of params.
  if (korvel && run_state && run_state->params.size() > 1 && b.entries_left() >= 2) {
    b.add("-params");
    for (std::size_t i = 1; i < run_state->params.size() && b.add(run_state->params[i]); ++i) {
    }
    b.full = false;  // the parameters are passed as many as fit
  }
  return 0;
}

}  // namespace kor
