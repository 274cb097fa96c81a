// Quick Links: the table's definition, the lookup for a query's first
// table and its current record, and the launcher of the quicklinks
// program that shows or maintains the links.
#include "runtime/screen/hotkeys/quick_links.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "runtime/base/edit/edit.h"
#include "runtime/base/install/install.h"
#include "runtime/base/os/process.h"
#include "runtime/base/services/screen.h"
#include "runtime/base/values/collate.h"
#include "runtime/base/values/storage.h"
#include "runtime/data/objects/objects.h"
#include "runtime/data/recman/recman.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/select/select.h"
#include "runtime/screen/model.h"

namespace kor {

namespace {

// Finds out whether the first table of the current screen's query has links, keeps the window's
// two link flags in step with the answer, and starts the program that shows or edits them. The
// central routine works in three kinds: one asks about the table as a whole, one looks for implied
// links, and one asks about the current record, running the table check first when no search
// record exists yet. Results are cached per table as a state (0 none, 1 links, -1 implied links)
// beside a reusable search record. The launcher takes its arguments from that search record, so a
// lookup must have filled it beforehand. The file handle, the disabled mark and the built
// definition are shared by the whole process.
field_definition ql_fields[] = {
    {"ql_data_area", 0x001E, 'A', 1, 0, 0},    {"ql_table", 0x001E, 'A', 1, 0, 0},
    {"ql_key", 0x0032, 'A', 1, 0, 0},          {"ql_sequence", 0x2080, 'N', 1, 0, 0},
    {"ql_path", 0x0100, 'A', 1, 0, 0},         {"ql_description", 0x0032, 'A', 1, 0, 0},
    {"ql_code", 0x0004, 'A', 1, 0, 0},         {"created_by_user", 0x001E, 'A', 1, 0, 0},
    {"ql_date_time", 0x2100, 'J', 1, 0, 0},    {"user_only_date1", 0x2100, 'J', 1, 0, 0},
    {"user_alpha4_1", 0x0004, 'A', 1, 0, 0},   {"user_alpha4_2", 0x0004, 'A', 1, 0, 0},
    {"user_only_num1", 0x2562, 'N', 1, 0, 0},  {"user_only_num2", 0x2562, 'N', 1, 0, 0},
};
const key_definition ql_keys[] = {
    {{{"ql_data_area", 0}, {"ql_table", 0}, {"ql_key", 0}, {"ql_sequence", 0}}, 0}};

constexpr const char *kNoDefinition =
    "Unable to allocate Quick Links table definition - ignoring";
// Longest text taken from one alphanumeric key part; the finished key is cut again to
// kQlKeyLength.
constexpr size_t kAlphaPartMax = 99;

struct process_state {
  int handle = -1;
  // Set when the links table cannot be opened, so that later lookups return 0 at once instead of
  // trying the open again. Maintenance and reset_quick_links clear it.
  bool disabled = false;
  // Kept apart from the definition itself, so that a failed build is remembered too and not
  // repeated.
  bool definition_tried = false;
  ql_definition definition;
};
process_state ql;

// The search records made, one per table entry; kept for the run.
std::vector<std::unique_ptr<unsigned char[]>>& search_records() {
  // These pointers own the memory, while quick_links_data in the object's info is a plain pointer
  // to it. Dropping an entry here would leave that pointer dangling.
  static std::vector<std::unique_ptr<unsigned char[]>> records;
  return records;
}

// Writes a fixed-width field: longer text is cut, shorter text is filled with spaces, and no
// terminating zero is added.
void pad(unsigned char *at, const std::string& text, int length) {
  std::memset(at, ' ', size_t(length));
  std::memcpy(at, text.data(), std::min(text.size(), size_t(length)));
}

// The reverse of pad: trailing spaces and zero bytes go, leading and inner spaces stay. A blank
// field gives an empty string.
std::string trimmed(const unsigned char *at, int length) {
  std::string s(reinterpret_cast<const char *>(at), size_t(length));
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
  return s;
}

// The query's first table: the first entry of its FROM list.
uint32_t first_table(const SelQuery *q) {
  // The lowest seq decides, not the order in the store; an empty list gives 0, which callers take
  // as no table.
  const FromNode *first = nullptr;
  for (const FromNode& n : q->from_store)
    if (!first || n.seq < first->seq) first = &n;
  return first ? first->object : 0;
}

model_window *screen_window_of() {
  ScreenFrame *f = screen_top();
  return f && f->window ? as_model(f->window) : nullptr;
}

void set_flag(model_window *w, uint32_t flag, bool on) {
  // The window is touched only when the flag really changes; mode 0 switches it on and mode 2
  // switches it off.
  if (bool(w->flags & flag) != on) set_window_flags(w, on ? 0 : 2, flag);
}

// Opens the links table on first need and keeps the handle for later lookups. Either failure
// disables further lookups, but only a missing definition is reported on the screen.
bool open_table() {
  if (ql.handle >= 0) return true;
  const ql_definition *d = quick_links_definition();
  if (!d) {
    screen().display_message(kNoDefinition);
    ql.disabled = true;
    return false;
  }
  std::string path = quick_links_path();
  ql.handle = file_call(op_open, 0, 0, path.data(), kQuickLinksRecord, d->keys.data(),
                        int(d->keys.size()), *d->segment);
  if (ql.handle < 0) {
    ql.disabled = true;
    return false;
  }
  return true;
}

// The key parts of the object's first key in its record buffer.
std::vector<ql_key_part> record_key(uint32_t object) {
  // The parts point to the field storage and are not copies, so the key text has to be made while
  // the buffer still holds the wanted record. An object without a key gives an empty list.
  std::vector<ql_key_part> parts;
  ProgFrame *p = current_program();
  optab::Rec obj = p->table.rec(object, optab::object::size);
  uint32_t key = obj.get(optab::object::keys);
  if (!key) return parts;
  uint32_t kf = p->table.rec(key, optab::key::size).get(optab::key::fields);
  p->table.walk(kf, optab::key_field::size, optab::key_field::next, [&](optab::Rec r) {
    uint32_t field = r.get(optab::key_field::field);
    FieldInfo f = field_info(field);
    parts.push_back({field_element(f, object, 0, 1), f.type, f.letter});
  });
  return parts;
}

int lookup(const void *query, int kind, int build_only);

}  // namespace

const ql_definition *quick_links_definition() {
  if (!ql.definition_tried) {
    ql.definition_tried = true;
    file_definition object{"quick_links", 'I', '4', 0};
    ql.definition.segment = define_file(nullptr, object, ql_fields,
                                        int(sizeof ql_fields / sizeof ql_fields[0]), ql_keys, 1);
    if (ql.definition.segment) ql.definition.keys = make_key_desc(*ql.definition.segment);
    // A segment without key descriptions is dropped, so a non-null result means that both members
    // are usable.
    if (ql.definition.keys.empty()) ql.definition.segment.reset();
  }
  return ql.definition.segment ? &ql.definition : nullptr;
}

std::string quick_links_path() { return install_dirs().net_root + kQuickLinksFile; }

std::string ql_key_text(const std::vector<ql_key_part>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    const ql_key_part& p = parts[i];
    char b[kAlphaPartMax + 40];
    std::string text;
    if (tw_numeric(p.type)) {
      double v = 0;
      fld_to_dbl(p.data, p.type, &v);
      int decimals = tw_decimals(p.type);
      // The edit format keeps 18 digits in total, with the integer digits from bit 5 up: 2
      // decimals give (16 << 5) | 2, that is 16 digits before the point and 2 after it.
      type_word tw = type_word(TW_SIGNED | ((18 - decimals) << 5) | decimals);
      size_t n = edit_value(b, sizeof b, &v, tw, 'N', 0);
      text.assign(b, n);
      // The edited number can start with blanks, which would otherwise become part of the key. A
      // text of blanks alone becomes empty.
      text.erase(0, text.find_first_not_of(' ') == std::string::npos
                        ? text.size() : text.find_first_not_of(' '));
    } else {
      size_t n = edit_fld(b, kAlphaPartMax + 1, p.data, p.type, 'A');
      text.assign(b, std::min(n, kAlphaPartMax));
    }
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ')) text.pop_back();
    // The separator depends on the position, not on the text, so an empty part still keeps its
    // place: "12", "" and "X" give "12//X".
    if (i) out += '/';
    out += text;
  }
  if (out.size() > size_t(kQlKeyLength)) out.resize(kQlKeyLength);
  return out;
}

std::string ql_data_area(const std::string& file_name) {
  size_t end = file_name.find_last_of('/');
  // No directory can be named when there is no slash or the only slash is the first character; the
  // area is then empty.
  if (end == std::string::npos || end == 0) return "";
  size_t start = file_name.find_last_of('/', end - 1);
  // For "/data/main/orders" the slashes found are at 10 and 5, so 4 characters from position 6
  // give "main". "main/orders" has no earlier slash and gives "main" from position 0.
  std::string area = file_name.substr(start == std::string::npos ? 0 : start + 1,
                                      end - (start == std::string::npos ? 0 : start + 1));
  if (area.size() > size_t(kQlAreaLength)) area.resize(kQlAreaLength);
  return area;
}

namespace {

int lookup(const void *query, int kind, int build_only) {
  if (ql.disabled || !query) return 0;
  const SelQuery *q = static_cast<const SelQuery *>(query);
  uint32_t object = first_table(q);
  model_window *w = screen_window_of();
  if (!object || !w) return 0;
  set_flag(w, WIN_CAN_QUICK_LINKS, true);
  ObjectInfo& info = object_info(object);
  if (kind == 0) {
    // The table check comes first, because its state decides below whether a search for the record
    // is worth making.
    if (!info.quick_links_data) lookup(query, 1, 0);
    if (info.quick_links_state == 0 && !build_only) return 0;
  }
  ProgFrame *p = current_program();
  optab::Rec obj = p->table.rec(object, optab::object::size);
  if (kind == 1) {
    info.quick_links_state = 0;
    if (char(obj.get(optab::object::file_type)) != 'I' || (info.obj_flags & 0x8)) return 0;
  }
  // Building the search record for the launcher goes on to the key, so
  // that implied links are shown for the record on the screen.
  if (kind == 0 && info.quick_links_state == -1 && !build_only) {
    // Implied links count for whichever record is current, so the answer needs no file access.
    set_flag(w, WIN_HAS_QUICK_LINKS, true);
    return 1;
  }
  if (!obj.get(optab::object::keys)) return 0;
  if (kind == 0 && !build_only && (info.obj_flags & of_no_current)) {
    set_flag(w, WIN_HAS_QUICK_LINKS, false);
    return 0;
  }
  // Building alone does not need the links table, so the search record can be made even when the
  // table cannot be opened.
  if (!build_only && !open_table()) return 0;
  if (!info.quick_links_data) {
    auto *rec = new unsigned char[kQuickLinksRecord]();
    std::memset(rec, ' ', kQuickLinksRecord);
    pad(rec + kQlDataArea, ql_data_area(object_file_name(object)), kQlAreaLength);
    pad(rec + kQlTable, p->table.name(obj.get(optab::object::name)), kQlTableLength);
    // With a blank key and sequence 0, a new search record starts the search at the beginning of
    // the table's links.
    rec[kQlSequence] = rec[kQlSequence + 1] = 0;
    info.quick_links_data = rec;
    search_records().emplace_back(rec);
  }
  unsigned char *search = static_cast<unsigned char *>(info.quick_links_data);
  if (kind == -1) pad(search + kQlKey, kQlImplied, kQlKeyLength);
  if (kind == 0) pad(search + kQlKey, ql_key_text(record_key(object)), kQlKeyLength);
  // Returns 0 although the work succeeded; the caller reads the result from quick_links_data.
  if (build_only) return 0;
  const ql_definition *d = quick_links_definition();
  unsigned char found[kQuickLinksRecord];
  // The read overwrites its buffer, so it gets a copy and the search record stays intact for the
  // comparison and for the launcher.
  std::memcpy(found, search, kQuickLinksRecord);
  bool match = file_call(op_start, 0, ql.handle, found, kQuickLinksRecord, d->keys.data(), 1,
                         *d->segment) == 0 &&
               file_call(op_read, mode_next, ql.handle, found, kQuickLinksRecord,
                         d->keys.data(), 1, *d->segment) == 0 &&
               std::memcmp(found, search, kQlAreaLength + kQlTableLength) == 0 &&
               (kind != 0 || std::memcmp(found + kQlKey, search + kQlKey, kQlKeyLength) == 0);
  if (!match) {
    set_flag(w, WIN_HAS_QUICK_LINKS, false);
    return 0;
  }
  info.quick_links_state = 1;
  if (kind == 0) {
    set_flag(w, WIN_HAS_QUICK_LINKS, true);
    return 1;
  }
  const size_t n = std::strlen(kQlImplied);
  if (std::memcmp(found + kQlKey, kQlImplied, n) == 0) {
    info.quick_links_state = -1;
  } else if (kind == 1 &&
             coll_cmp(found + kQlKey, n, reinterpret_cast<const unsigned char *>(kQlImplied),
                      n) < 0) {
    // The first link found sorts before the implied key, so an implied one may still follow. The
    // second search starts at that key and sets the state to -1 if it finds one.
    lookup(query, -1, 0);
    if (info.quick_links_state == 0) info.quick_links_state = 1;
  }
  return 1;
}

}  // namespace

int16_t quick_links_lookup(const void *query, int kind, int build_only) {
  return int16_t(lookup(query, kind, build_only));
}

void run_quick_links(int maintain) {
  ScreenFrame *f = screen_top();
  const SelQuery *q = f ? static_cast<const SelQuery *>(f->query) : nullptr;
  uint32_t object = q ? first_table(q) : 0;
  if (!object) return;
  ObjectInfo& info = object_info(object);
  arg_vector argv = {install_dirs().root + "bin/korspl", "quicklinks"};
  if (maintain) {
    // Administration starts even for a table without links (and a run
    // without the table): the first lookup of the table must not undo it.
    ql.disabled = false;
    lookup(q, 0, 1);
    if (info.quick_links_state == 0) info.quick_links_state = 1;
    // The build above may have run the table check, which disables lookups again if the open
    // fails. Clearing the mark lets the lookup after maintenance try the open afresh.
    ql.disabled = false;
    argv.push_back("-maint");
  } else if (info.quick_links_state == -1) {
    // With implied links the ordinary lookup returns before it writes the record's key, so the key
    // is filled in here for the program's arguments.
    lookup(q, 0, 1);
  }
  const unsigned char *search = static_cast<const unsigned char *>(info.quick_links_data);
  if (!search || info.quick_links_state == 0) return;
  argv.push_back(trimmed(search + kQlDataArea, kQlAreaLength));
  argv.push_back(trimmed(search + kQlTable, kQlTableLength));
  argv.push_back(trimmed(search + kQlKey, kQlKeyLength));
  if (maintain) {
    run_wait(argv);
    recman_idle();  // the lookup must see what the maintenance program wrote
    lookup(q, 0, 0);
  } else {
    run_nowait(argv);
  }
}

// The definition and the states cached per table survive; with the handle back at -1 the next
// lookup opens the table again.
void close_quick_links() {
  if (ql.handle < 0) return;
  const ql_definition *d = quick_links_definition();
  if (d) file_call(op_close, 0, ql.handle, nullptr, 0, d->keys.data(), 0, *d->segment);
  ql.handle = -1;
}

void reset_quick_links() {
  close_quick_links();
  ql.disabled = false;
}

}  // namespace kor
