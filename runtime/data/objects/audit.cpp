// The audit log: the registrations of AUDIT ON and OFF, the before-images,
// and the entries appended to the audit file through the text driver.
#include "runtime/data/objects/audit.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <new>

#include "runtime/base/dates/dates.h"
#include "runtime/base/messages/fatal.h"
#include "runtime/base/edit/edit.h"
#include "runtime/base/install/paths.h"
#include "runtime/base/install/user.h"
#include "runtime/base/values/collate.h"
#include "runtime/data/file_server.h"
#include "runtime/data/objects/key_assembly.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"
#include "runtime/data/textfiles/textfiles.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/base/values/stack.h"

namespace kor {

namespace ot = optab;

namespace {

using AuditNode = ProgFrame::AuditNode;

// Compared with the stored name as a whole, a leading ":" or "!" included, so a name of 260
// characters is refused before any log is created or opened.
inline constexpr size_t audit_name_max = 259;
// Handed to the driver with the open calls only; how long an appended record may get is decided by
// line_buffer_size in entry_records.
inline constexpr int audit_record_length = 512;

// The change audit_serial announces for the next update. A field of 0 means none is pending, and
// old_value holds the bytes of one element, not of the whole field.
struct SerialChange {
  uint32_t field = 0;
  int element = 0;
  std::vector<unsigned char> old_value;
};
// One instance serves the whole process and not each program, so a change stays pending until
// audit_serial is called with field 0.
SerialChange& serial_change() {
  static SerialChange c;
  return c;
}

// The result points into audit_list itself, so it must not be used after an insertion or an
// erasure there. Null means the object is not registered.
AuditNode *find_node(ProgFrame& p, uint32_t object) {
  for (AuditNode& n : p.audit_list)
    if (n.object == object) return &n;
  return nullptr;
}

// The text of the file-name expression, trailing blanks and control
// characters cut.
std::string name_text(uint32_t expr) {
  // Cleared first, so that a depth above 0 afterwards can only come from this expression and no
  // leftover item is taken for the name.
  stack_clear();
  execute(expr);
  std::string s;
  if (stack_depth() > 0) {
    const stack_item& e = stack_top_item();
    // For a text item the type holds its length. A number becomes its decimal digits, so 7 names
    // the file "7".
    if (e.text) s.assign(reinterpret_cast<const char *>(e.text), size_t(e.type));
    else s = std::to_string(static_cast<long long>(entry_number(e)));
  }
  stack_clear();
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  return s;
}

// A name with its local mark (":" or "!") kept in front of the expansion.
std::string expand_audit_name(const std::string& name) {
  // write_entry looks for the mark at the first character, so it must stay in front; expand_path
  // sees only what follows it.
  if (!name.empty() && (name[0] == ':' || name[0] == '!'))
    return name[0] + expand_path(name.substr(1));
  return expand_path(name);
}

std::string field_name(uint32_t field) {
  const ot::Table& t = current_program()->table;
  return t.name(t.rec(field, ot::field::size).get(ot::field::name));
}

}  // namespace

// The backslash is escaped as well, which keeps the result unambiguous: a|b is written a\|b, while
// a\|b in the data becomes a\\\|b. The bytes are taken as unsigned, so those above 0x7F pass
// through unchanged instead of counting as less than 0x20.
std::string audit_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '|': out += "\\|"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          // Two digits are forced, so byte 1 is written \x01 and every such escape is four
          // characters long.
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += char(c);
        }
    }
  }
  return out;
}

std::string audit_value(const unsigned char *value, uint32_t field) {
  FieldInfo f = field_info(field);
  type_word tw = f.type;
  bool numeric = tw & 0x7800;
  std::string s;
  if (!numeric) {
    // The stored characters as they are (at most 99): the escape below
    // keeps what editing would turn into "?".
    size_t n = std::min<size_t>(std::min<size_t>(size_t(tw_alpha_len(tw)), f.elem_size), 99);
    s.assign(reinterpret_cast<const char *>(value), n);
  } else {
    char out[512];
    size_t n = edit_fld(out, sizeof out, value, tw, f.letter);
    // The count edit_fld returns is capped at 511, so an overlong result cannot make the copy run
    // past the buffer.
    s.assign(out, std::min(n, sizeof out - 1));
  }
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  // Numbers lose the leading blanks of their editing: "   42" becomes "42". For an empty string
  // the search finds nothing, and the minimum turns that into erasing 0 characters.
  if (numeric) s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
  return audit_escape(s);
}

void audit_on(uint32_t objects, uint32_t name_expr) {
  ProgFrame& p = *current_program();
  p.table.walk(objects, ot::name_list::size, ot::name_list::next, [&](const ot::Rec& e) {
    uint32_t object = e.get(ot::name_list::item);
    ObjectInfo& info = object_info(object);
    // A repeated ON only raises the count; the before-image already held stays as it is.
    if (find_node(p, object)) {
      info.audit_count++;
      return;
    }
    try {
      const unsigned char *rec = record_area(object);
      // The image starts as a copy of the record buffer, so an update logged before any read still
      // has bytes to compare with. Its size, fixed here, is also the length audit_get copies.
      AuditNode node{object, std::vector<unsigned char>(rec, rec + record_length(object))};
      p.audit_list.insert(p.audit_list.begin(), std::move(node));
    } catch (const std::bad_alloc&) {
      misc_error("Can't allocate memory for audit logging");
    }
    // Set only once the node is in the list: audit_get and audit_log take a count other than 0 as
    // a promise that find_node succeeds.
    info.audit_count = 1;
  });
  // The file belongs to the program, so a name given here redirects the entries of objects
  // registered earlier too. Without a name the current file stays.
  if (name_expr) p.audit_file = expand_audit_name(name_text(name_expr));
  else if (p.audit_file.empty()) p.audit_file = expand_path("audit.log");
}

void audit_off(uint32_t objects) {
  ProgFrame& p = *current_program();
  if (!objects) {
    // Counts are dropped outright here, however many ONs an object had, and before the list that
    // names the objects is emptied.
    for (AuditNode& n : p.audit_list) object_info(n.object).audit_count = 0;
    p.audit_list.clear();
  } else {
    p.table.walk(objects, ot::name_list::size, ot::name_list::next, [&](const ot::Rec& e) {
      uint32_t object = e.get(ot::name_list::item);
      AuditNode *node = find_node(p, object);
      // An OFF for an object that is not registered is passed over, so the count cannot fall below
      // 0.
      if (!node) return;
      ObjectInfo& info = object_info(object);
      // After two ONs the first OFF takes the count from 2 to 1 and returns; the second reaches 0
      // and removes the node.
      if (--info.audit_count > 0) return;
      info.audit_count = 0;
      // The distance from the start of the array turns the node's pointer into the position erase
      // needs.
      p.audit_list.erase(p.audit_list.begin() + (node - p.audit_list.data()));
    });
  }
  // With the last registration the file name goes too, so a later ON without a name falls back to
  // audit.log.
  if (p.audit_list.empty()) p.audit_file.clear();
}

void audit_get(uint32_t object, const unsigned char *record) {
  if (!current_program() || object_info(object).audit_count == 0) return;
  AuditNode *node = find_node(*current_program(), object);
  if (!node) misc_error("Internal KORVEL-4GL error in audit_get");
  // The length comes from the stored image, so the caller's record must hold at least
  // record_length bytes.
  std::memcpy(node->before.data(), record, node->before.size());
}

void audit_serial(uint32_t field, int element, const unsigned char *old_value) {
  SerialChange& c = serial_change();
  c.field = field;
  c.element = element;
  c.old_value.clear();
  // The old bytes are copied, so the caller may overwrite its buffer before audit_log compares
  // them with the key buffer.
  if (field && old_value) c.old_value.assign(old_value, old_value + field_info(field).elem_size);
}

namespace {

// The lines of one entry, each cut of its trailing blanks.
class Entry {
 public:
  void line(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    lines_.push_back(std::move(text));
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

void header_lines(Entry& e, uint32_t object, char kind, const unsigned char *key_source) {
  int64_t now = now_local();
  // Whole days are shifted by 25567 and the remaining seconds of the day are kept: a now of 172805
  // gives day 25569 and time 5.
  long day = long(now / 86400 + 25567), time = long(now % 86400);
  std::string name = object_name(object).substr(0, 30);
  char head[128];
  std::snprintf(head, sizeof head, "|%u|%ld|", unsigned(day), time);
  e.line(std::string("1|") + kind + "|" + audit_escape(login_name()) + "|" + head + name);
  std::vector<KeyField> key;
  // When index 1 yields no fields, the entry keeps its header line and has no key lines.
  if (!index_fields(object, 1, key)) return;
  for (const KeyField& k : key)
    e.line("2|" + field_name(k.field.desc) + "|" + audit_value(key_source + k.offset, k.field.desc));
}

void change_line(Entry& e, uint32_t field, int element, int occurs, const unsigned char *before,
                 const unsigned char *now) {
  std::string name = field_name(field).substr(0, 30);
  // Elements count from 0 inside and from 1 in the log, so element 0 of a field with three is
  // written name[1]. The name is cut to 30 characters before the index is added, so the index is
  // not lost.
  if (occurs > 1) name += "[" + std::to_string(element + 1) + "]";
  e.line("3|" + name + "|" + audit_value(before, field) + "|" + audit_value(now, field));
}

// The changed elements of an update, the record buffer against the
// before-image.
void change_lines(Entry& e, uint32_t object, const unsigned char *before) {
  const ot::Table& t = current_program()->table;
  const unsigned char *now = record_area(object);
  size_t length = size_t(record_length(object));
  uint32_t first = t.rec(object, ot::object::size).get(ot::object::record);
  t.walk(first, ot::record_field::size, ot::record_field::next_field, [&](const ot::Rec& rf) {
    uint32_t field = rf.get(ot::record_field::field);
    FieldInfo f = field_info(field);
    size_t at = rf.get(ot::record_field::offset);
    int occurs = std::max(f.occurs, 1);
    // Both images are record_length bytes long, so a field must end within that length. At offset
    // 10, three elements of 4 bytes end at 22; a record of 20 would abort here.
    if (at + size_t(f.elem_size) * size_t(occurs) > length) optab_error_abort();
    for (int i = 0; i < occurs; i++) {
      size_t place = at + size_t(i) * f.elem_size;
      if (key_cmp(now + place, before + place, f.elem_size, f.type) != 0)
        change_line(e, field, i, occurs, before + place, now + place);
    }
  });
}

// The counter element SERIAL changed, the key buffer against its old value.
void serial_line(Entry& e, uint32_t object, const SerialChange& c) {
  FieldInfo f = field_info(c.field);
  int at = object_rec_offs(object, c.field);
  // A negative offset means the field has no place in this object's record, so there is nothing
  // valid to compare.
  if (at < 0) optab_error_abort();
  const unsigned char *now = key_buffer() + at + size_t(c.element) * f.elem_size;
  if (key_cmp(now, c.old_value.data(), f.elem_size, f.type) != 0)
    change_line(e, c.field, c.element, f.occurs, c.old_value.data(), now);
}

// The text driver sends a call with a server slot to that server.
int audit_call(int op, uint32_t flags, int handle, void *buffer, int length) {
  return text_driver(op, flags, handle, buffer, length, nullptr, 0, nullptr, 0);
}

// The records an entry is appended as: all its lines in one, unless that
// passes the driver's longest record; then as few records as fit.
std::vector<std::string> entry_records(const Entry& e) {
  std::vector<std::string> out(1);
  for (const std::string& l : e.lines()) {
    std::string& last = out.back();
    // The 2 is the line end put between lines: 100 characters plus a line of 50 need 152. An empty
    // record takes its first line without this test, so no empty record is left behind.
    if (!last.empty() && last.size() + 2 + l.size() > size_t(line_buffer_size)) out.emplace_back();
    if (!out.back().empty()) out.back() += "\r\n";
    // A line longer than a whole record is cut to fit, since a line is not continued in the next
    // record.
    out.back() += l.substr(0, size_t(line_buffer_size));
  }
  return out;
}

void write_entry(const Entry& e) {
  const std::string& name = current_program()->audit_file;
  std::string path = name;
  uint32_t flags = 0;
  // The mark selects the local file and is not part of its path. Without one, resolve_server_path
  // settles both path and flags.
  if (!path.empty() && (path[0] == ':' || path[0] == '!')) {
    flags = flag_local;
    path.erase(0, 1);
  } else {
    resolve_server_path(path, flags);
  }
  if (name.size() > audit_name_max)
    misc_error("Can't open audit log file '%s' (errno=%d)", name.c_str(), int(st_name_too_long));
  // A local log is made without truncation: the driver's create empties
  // the file, and two programs starting the same log at once would lose
  // the first one's entry.
  if ((flags & flag_server_slot) == 0) {
    // O_EXCL leaves an existing log untouched and makes only one of two racing programs the
    // creator. A failure is not reported here, because the open below meets the same path and
    // reports it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
  }
  // Reset so that the 2 tested after the open can only come from that open. Only this status leads
  // to the creating call, which would empty an existing file.
  iserrno = 0;
  int handle = audit_call(op_open, flags, 0, path.data(), audit_record_length);
  if (handle < 0 && iserrno == 2)
    handle = audit_call(op_open, flags | open_create, 0, path.data(), audit_record_length);
  if (handle < 0) misc_error("Can't open audit log file '%s' (errno=%d)", name.c_str(), int(iserrno));
  for (std::string& rec : entry_records(e)) {
    if (audit_call(op_insert, flags, handle, rec.data(), int(rec.size())) < 0) {
      // Saved before the close, which may set iserrno itself and hide why the write failed.
      int status = iserrno;
      audit_call(op_close, flags, handle, nullptr, 0);
      misc_error("Can't write audit log file '%s' (errno=%d)", name.c_str(), status);
    }
  }
  audit_call(op_close, flags, handle, nullptr, 0);
}

}  // namespace

// Called after the write, with the before-image still that of the last read. The record passed in
// is not used.
void audit_log(uint32_t object, char kind, const unsigned char *) {
  if (!current_program() || object_info(object).audit_count == 0) return;
  AuditNode *node = find_node(*current_program(), object);
  if (!node) misc_error("Internal KORVEL-4GL error in audit_log");
  if (kind != 'I' && kind != 'U' && kind != 'D') kind = '?';
  // An insert takes its key from the record buffer. Other kinds take it from the before-image, so
  // the entry names the record under the key it was read with, even if the program changed that
  // key since.
  const unsigned char *key_source = kind == 'I' ? record_area(object) : node->before.data();
  Entry changes;
  if (kind == 'U') {
    const SerialChange& c = serial_change();
    if (c.field) serial_line(changes, object, c);
    else change_lines(changes, object, node->before.data());
    // An update that changed nothing leaves no entry at all. The changes are therefore collected
    // before the header is built.
    if (changes.lines().empty()) return;
  }
  Entry e;
  header_lines(e, object, kind, key_source);
  for (const std::string& l : changes.lines()) e.line(l);
  write_entry(e);
}

}  // namespace kor
