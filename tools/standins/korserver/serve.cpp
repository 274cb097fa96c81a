// One connection of the stand-in: the handshake checked, then each
// request carried out on the files under the root by the project's own
// drivers (ISAM files described by the request's key descriptions, the
// plain files by their letters) and answered as the client expects.
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/install/user.h"
#include "runtime/base/values/type_word.h"
#include "runtime/data/btrieve.h"
#include "runtime/data/remote/wire.h"
#include "runtime/data/table_files.h"
#include "runtime/data/textfiles/textfile_internal.h"
#include "runtime/data/textfiles/textfiles.h"
#include "tools/standins/korserver/standin.h"

namespace korserver {

using namespace kor;
namespace w = kor::wire;

namespace {

// One entry of the connection's file table. The handle here is the driver's; the client knows the
// file by its index in Connection::files. The segment owns the descriptor that goes with each
// driver call, so it has to live as long as the file is open.
struct OpenFile {
  char letter = 0;
  int handle = -1;
  int length = 0;
  std::vector<key_desc> keys;
  std::unique_ptr<descriptor_segment> segment;
  // The last record read or written, in the file's order as it travels.
  std::vector<unsigned char> record;
  // Filled by describe, one entry for each distinct binary field, and used by turn.
  std::vector<key_segment> binaries;  // the key fields the driver turns
};

// The state that lasts from one request to the next. The cwd is kept as the client sees it,
// without the root, and "/" stands for the root itself. A closed file leaves a null entry in
// files, so the indexes held by the client for other files stay valid. The settings are held by
// reference and must outlive the connection.
struct Connection {
  int fd;
  const Settings& s;
  int log = -1;
  std::string cwd = "/";
  std::vector<std::unique_ptr<OpenFile>> files;
};

void log_line(Connection& c, const std::string& line) {
  if (c.log < 0) return;
  // Text and newline go out in one write, so that with O_APPEND a line lands whole at the end of a
  // log that other connections may share. A failed write is ignored, because logging must not
  // disturb the serving.
  std::string l = line + "\n";
  if (write(c.log, l.data(), l.size()) < 0) {
  }
}

// A type word for a key segment: signed binaries and floats of their
// length, everything else bytes.
uint16_t segment_type(const key_segment& g) {
  // The mask leaves out the high bit of the type byte. A numeric code counts only with its natural
  // length: seg_int16 over 4 bytes is treated as 4 plain bytes.
  int code = g.seg_type & 0x7F;
  if (code == seg_int16 && g.length == 2) return make_type_word(TW_BINARY, true, 4, 0);
  if (code == seg_int32 && g.length == 4) return make_type_word(TW_BINARY, true, 8, 0);
  if (code == seg_float && g.length == 4) return make_type_word(TW_FLOAT, true, 6, 0);
  if (code == seg_double && g.length == 8) return make_type_word(TW_FLOAT, true, 7, 0);
  // For plain bytes the type word is simply the length.
  return uint16_t(g.length);
}

// A descriptor of the file: the key segments as fields (the gaps between
// them bytes) and the indexes over them; null when they overlap or pass
// the record.
std::unique_ptr<descriptor_segment> describe(char letter, int length,
                                             const std::vector<key_desc>& keys,
                                             std::vector<key_segment> *binaries = nullptr) {
  struct piece {
    int offset, length;
    uint16_t type;
  };
  std::vector<piece> pieces;
  for (const key_desc& k : keys)
    for (int i = 0; i < k.n_segments; i++) {
      const key_segment& g = k.seg[i];
      if (g.offset < 0 || g.length <= 0 || g.offset + g.length > length) return nullptr;
      // Two keys may share a segment, which is then kept once with the type it had first. A
      // partial overlap cannot be laid out as fields: offset 0 length 4 against offset 2 length 4
      // gives null, since 2 < 4 and 0 < 6.
      bool same = false;
      for (const piece& p : pieces) {
        if (p.offset == g.offset && p.length == g.length) same = true;
        else if (g.offset < p.offset + p.length && p.offset < g.offset + g.length) return nullptr;
      }
      if (!same) pieces.push_back({g.offset, g.length, segment_type(g)});
    }
  // The gap filling below walks the record from left to right and needs the pieces in order of
  // offset. With length 20 and one piece at 4 of length 2, it makes f0 (4 bytes), f4 (2 bytes) and
  // f6 (14 bytes).
  std::sort(pieces.begin(), pieces.end(), [](const piece& a, const piece& b) { return a.offset < b.offset; });
  static std::vector<std::string> names;
  names.clear();
  std::vector<field_definition> fields;
  std::vector<int> starts;
  int at = 0;
  auto add = [&](int off, int len, uint16_t type) {
    names.push_back("f" + std::to_string(off));
    fields.push_back({nullptr, type, tw_numeric(type) ? 'N' : 'A', 1, 0, 0});
    starts.push_back(off);
    (void)len;
  };
  for (const piece& p : pieces) {
    // Taken from the merged pieces and not from the keys, because a field used by two keys would
    // otherwise be listed twice and turned back to where it started. Floats are not listed.
    if (binaries && tw_numeric(p.type) && tw_format(p.type) == TW_BINARY)
      binaries->push_back({int16_t(p.offset), int16_t(p.length), 0});
    if (p.offset > at) add(at, p.offset - at, uint16_t(p.offset - at));
    add(p.offset, p.length, p.type);
    at = p.offset + p.length;
  }
  if (at < length) add(at, length - at, uint16_t(length - at));
  // The name pointers are set only once all names are in place: a growing vector moves its
  // strings, and the pointers taken earlier would dangle.
  for (size_t i = 0; i < fields.size(); i++) fields[i].name = names[i].c_str();
  std::vector<key_definition> defs;
  for (const key_desc& k : keys) {
    // Checked before the loop that writes d.fields, which has room for key_definition_fields
    // entries.
    if (k.n_segments > key_definition_fields) return nullptr;
    key_definition d{};
    for (int i = 0; i < k.n_segments; i++) {
      // The offset alone identifies the field, since the pieces do not overlap and each start
      // occurs once.
      for (size_t f = 0; f < starts.size(); f++)
        if (starts[f] == k.seg[i].offset) d.fields[i].name = names[f].c_str();
      d.fields[i].descending = (k.seg[i].seg_type & seg_descending) ? 1 : 0;
    }
    d.flags = k.dups_allowed ? key_def_duplicates : 0;
    defs.push_back(d);
  }
  file_definition object{"served", letter == 'E' ? 't' : letter, ' ', int16_t(length)};
  return define_file(nullptr, object, fields.data(), int(fields.size()), defs.data(),
                     int(defs.size()));
}

// The path under the root of a server path; false for a ".." component.
bool local_path(const Connection& c, const std::string& given, std::string& out) {
  // A relative path starts at the connection's directory. With cwd "/data", "./x//y" becomes
  // "/data/./x//y" and then "/data/x/y", as empty and "." parts are dropped. An empty path gives
  // the directory itself.
  std::string p = given.empty() || given[0] != '/' ? c.cwd + "/" + given : given;
  std::string clean;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    // A ".." is refused outright, not resolved, even where the result would still lie under the
    // root.
    if (part == "..") return false;
    if (!part.empty() && part != ".") clean += "/" + part;
    i = j + 1;
  }
  out = c.s.root + clean;
  return true;
}

struct Reply {
  int result = 0;
  int error = 0;
  std::vector<unsigned char> payload;
};

Reply failure(int error) { return {-1, error, {}}; }
Reply from_driver(int r) { return {r, r < 0 ? int(iserrno) : 0, {}}; }

void add(std::vector<unsigned char>& out, const void *p, size_t n) {
  const unsigned char *b = static_cast<const unsigned char *>(p);
  out.insert(out.end(), b, b + n);
}

// Null both for a handle outside the table and for one whose file has been closed, so callers need
// a single test.
OpenFile *file_of(Connection& c, int handle) {
  if (handle < 0 || size_t(handle) >= c.files.size()) return nullptr;
  return c.files[size_t(handle)].get();
}

// The one place where an open file's handle, keys and descriptor are joined for the driver. A file
// without keys passes a null key list.
int call(OpenFile& f, int op, uint32_t flags, void *buffer, int length, int key_no) {
  return file_call(op, flags, f.handle, buffer, length, f.keys.empty() ? nullptr : f.keys.data(),
                   key_no, *f.segment);
}

// The binary key fields of a record turned between the file's order and
// the program's.
void turn(const OpenFile& f, std::vector<unsigned char>& record) {
  // Reversing is its own inverse, so the same function serves both directions: 12 34 becomes 34
  // 12, and a second call restores it.
  for (const key_segment& b : f.binaries)
    if (size_t(b.offset) + size_t(b.length) <= record.size())
      std::reverse(record.begin() + b.offset, record.begin() + b.offset + b.length);
}

// A call on the open file's record: the driver takes and gives it in the
// program's order and keeps it in the file's, which is how it travels, so
// the record is turned on the way in and back on the way out.
int record_call(OpenFile& f, int op, uint32_t flags, int length, int key_no) {
  turn(f, f.record);
  int r = call(f, op, flags, f.record.data(), length, key_no);
  // Turned back whatever the result, so that between calls, and after a failed one, f.record is in
  // the file's order. The other functions copy wire bytes straight into and out of it on that
  // condition.
  turn(f, f.record);
  return r;
}

// The call frame of the plain-file internals for an E file.
textfiles::Call text_frame(OpenFile& f, int op, uint32_t flags, unsigned char *buffer, int length) {
  return {op, flags, f.handle, buffer, length, nullptr, 0, f.segment->object(), 0};
}

// The payload is four words (letter, record length, key bytes, name bytes), then the key
// descriptions, then the name without a terminator. The file enters the table only after the
// driver has opened it, so a failure at any step leaves the table as it was.
Reply do_open(Connection& c, const w::request_head& h, const unsigned char *p, size_t n) {
  if (n < 8) return failure(st_bad_argument);
  char letter = char(w::get16(p));
  int length = w::get16(p + 2);
  size_t key_bytes = w::get16(p + 4), name_bytes = w::get16(p + 6);
  // The sizes must add up exactly: 12 key bytes and a 5-byte name need n = 25. The length limit
  // also comes before the record buffer is sized from it.
  if (8 + key_bytes + name_bytes != n || length < 1 || length > record_max)
    return failure(st_bad_argument);
  auto f = std::make_unique<OpenFile>();
  f->letter = letter;
  f->length = length;
  if (letter == 'I' && !w::parse_key_descs(p + 8, key_bytes, h.key, f->keys))
    return failure(st_bad_definition);
  std::string path;
  if (!local_path(c, std::string(reinterpret_cast<const char *>(p + 8 + key_bytes), name_bytes), path))
    return failure(ENOENT);
  f->segment = describe(letter, length, f->keys, &f->binaries);
  if (!f->segment) return failure(st_bad_definition);
  f->record.assign(size_t(length), 0);
  // For an open, the last number passed is the count of keys, where later calls pass the number of
  // one key.
  int r = file_call(op_open, h.flags, 0, path.data(), length, f->keys.empty() ? nullptr : f->keys.data(),
                    int(f->keys.size()), *f->segment);
  if (r < 0) return from_driver(r);
  f->handle = r;
  c.files.push_back(std::move(f));
  // The client's handle is the index of the new entry. Entries are not reused: after opens 0 and 1
  // and a close of 0, the next open gives 2. The index has to stay below kReportFileBase, as
  // carry_out sends handles from there up to the report files.
  return {int(c.files.size() - 1), 0, {}};
}

// The key bytes of a start or keyed read put back into the record.
void place_key(OpenFile& f, int key_no, const unsigned char *p, size_t n) {
  // The client sends the segments packed one after another, in key order. For a key with segments
  // at 10 (length 4) and 0 (length 2), bytes 0 to 3 go to offset 10 and bytes 4 and 5 to offset 0.
  // A key number outside 1 to the count places nothing.
  if (key_no < 1 || size_t(key_no) > f.keys.size()) return;
  const key_desc& d = f.keys[size_t(key_no - 1)];
  size_t at = 0;
  for (int i = 0; i < d.n_segments; i++) {
    size_t len = size_t(d.seg[i].length);
    // A shortened key fills only the segments it covers whole; the rest of the record keeps what
    // it held. The target offsets need no test, because describe refused segments that pass the
    // record.
    if (at + len > n) return;
    std::memcpy(f.record.data() + d.seg[i].offset, p + at, len);
    at += len;
  }
}

// The record (or its listed fields) after the position.
void add_record(Reply& r, const OpenFile& f, const std::vector<w::span>& spans, size_t n) {
  // The position comes first in either form, taken from the buffer shared by all files, so this
  // must run before another driver call changes it.
  add(r.payload, position_buffer, position_size);
  if (spans.empty()) {
    add(r.payload, f.record.data(), n);
    return;
  }
  for (const w::span& s : spans)
    if (size_t(s.offset) + s.length <= f.record.size()) add(r.payload, f.record.data() + s.offset, s.length);
}

// A payload is optional: a field block choosing what to send back, then the key bytes. The key is
// placed in the record first, because the driver looks for it there.
Reply do_read(OpenFile& f, const w::request_head& h, const unsigned char *p, size_t n) {
  std::vector<w::span> spans;
  if (n > 0) {
    long used = w::parse_field_block(p, n, spans);
    if (used < 0) return failure(st_bad_argument);
    place_key(f, h.key, p + used, n - size_t(used));
  }
  // Cleared so that a call that sets no position answers with zeros and not with the position of
  // an earlier call, perhaps on another file.
  std::memset(position_buffer, 0, position_size);
  // A start only positions the file, so its reply carries no record.
  if (h.type == op_start) return from_driver(record_call(f, op_start, h.flags, f.length, h.key));
  if (f.letter == 'E') {
    std::vector<unsigned char> line(line_buffer_size);
    bool whole = true;
    textfiles::Call tc = text_frame(f, op_read, h.flags, line.data(), line_buffer_size);
    // The failure reply below takes iserrno as it stands, so a value left by an earlier call must
    // not remain.
    iserrno = 0;
    int got = textfiles::text_read(tc, line.data(), line_buffer_size, &whole);
    if (got < 0) return failure(iserrno);
    // A line that did not fit the buffer is answered as an error, not sent cut short.
    if (!whole) return failure(st_record_too_long);
    Reply r{got, 0, {}};
    add(r.payload, position_buffer, position_size);
    add(r.payload, line.data(), size_t(got));
    return r;
  }
  int op = h.type == op_restore ? op_restore : op_read;
  int res = record_call(f, op, h.flags, f.length, h.key);
  if (res < 0) return from_driver(res);
  Reply r{res, 0, {}};
  add_record(r, f, spans, f.record.size());
  return r;
}

Reply do_update(OpenFile& f, const w::request_head& h, const unsigned char *p, size_t n) {
  std::vector<w::span> spans;
  long used = w::parse_field_block(p, n, spans);
  if (used < 0) return failure(st_bad_argument);
  const unsigned char *data = p + used;
  size_t left = n - size_t(used);
  // Without a field list the data is the whole record and must have exactly its length.
  if (spans.empty()) {
    if (left != f.record.size()) return failure(st_bad_argument);
    std::memcpy(f.record.data(), data, left);
  }
  size_t at = 0;
  // The listed fields arrive packed. Spans (0, length 2) and (10, length 4) take data bytes 0 and
  // 1 to offset 0 and bytes 2 to 5 to offset 10. Fields not listed keep what f.record holds from
  // the last read or write, and that goes to the driver with them.
  for (const w::span& s : spans) {
    if (at + s.length > left || size_t(s.offset) + s.length > f.record.size()) return failure(st_bad_argument);
    std::memcpy(f.record.data() + s.offset, data + at, s.length);
    at += s.length;
  }
  return from_driver(record_call(f, op_update, h.flags, f.length, h.key));
}

Reply do_insert(OpenFile& f, const w::request_head& h, const unsigned char *p, size_t n) {
  // A text line goes straight from the payload to the file, without passing through f.record, and
  // its reply has no position.
  if (f.letter == 'E') {
    textfiles::Call tc = text_frame(f, op_insert, h.flags, const_cast<unsigned char *>(p), int(n));
    iserrno = 0;
    int r = textfiles::text_append(tc, p, int(n), true);
    return from_driver(r);
  }
  if (n > f.record.size()) return failure(st_record_too_long);
  std::memcpy(f.record.data(), p, n);
  // The length is the client's n, which may be less than the declared record length, while the
  // copy above is bounded by the buffer.
  int r = record_call(f, op_insert, h.flags, int(n), h.key);
  if (r < 0) return from_driver(r);
  Reply out{r, 0, {}};
  add(out.payload, position_buffer, position_size);
  return out;
}

Reply do_stat(OpenFile& f, const w::request_head& h) {
  // The cast makes the key word signed, so 65535 counts as -1. A positive key asks for that key's
  // description, zero for the file's summary, a negative one for the raw status bytes.
  int key = int16_t(h.key);
  if (key > 0) {
    if (size_t(key) > f.keys.size()) return failure(st_bad_key);
    Reply r;
    // Answered from the descriptions sent at the open, without a driver call.
    w::put_key_descs(&f.keys[size_t(key - 1)], 1, r.payload);
    return r;
  }
  unsigned char buf[64] = {};
  int res = call(f, op_stat, 0, buf, f.length, key);
  if (res < 0) return from_driver(res);
  Reply r{res, 0, {}};
  if (key == 0) {
    stat_record st;
    // Copied and not cast, because a plain byte array need not be aligned for the struct.
    std::memcpy(&st, buf, sizeof st);
    // Index count at 0, record length at 2, a zero word at 4 and the record count at 6, making 10
    // bytes.
    unsigned char b[10];
    w::put16(b, uint16_t(st.n_indexes));
    w::put16(b + 2, uint16_t(st.record_length));
    w::put16(b + 4, 0);
    w::put32(b + 6, uint32_t(st.n_records));
    add(r.payload, b, sizeof b);
  } else {
    add(r.payload, buf, file_status_size);
  }
  return r;
}

// A request on a file by name (remove, exists, temporary name).
Reply by_name(Connection& c, const w::request_head& h, const unsigned char *p, size_t n) {
  // These requests carry the file's letter in the flags, since no file is open to tell it. A
  // descriptor with a one-byte record and no keys is enough to make the driver call.
  char letter = char(h.flags);
  if (letter == 'E' || letter == 'P') letter = 't';
  std::unique_ptr<descriptor_segment> seg = describe(letter, 1, {});
  if (!seg) return failure(st_bad_argument);
  if (h.type == op_temp_name) {
    // The process number separates connections, each being a process of its own, and the counter
    // separates names within one. For process 812 the first name is kortmp812_1. No file is
    // created.
    static int counter = 0;
    std::string name = "kortmp" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    Reply r;
    add(r.payload, name.data(), name.size());
    return r;
  }
  if (n == 0 || p[n - 1] != 0) return failure(st_bad_argument);
  std::string path;
  if (!local_path(c, reinterpret_cast<const char *>(p), path)) return failure(ENOENT);
  return from_driver(file_call(h.type, 0, 0, path.data(), 1, nullptr, 0, *seg));
}

// Used for the client's request and again when the connection ends. Entries already closed are
// null and skipped. Clearing the table makes the next open start from handle 0, and a driver's
// failure to close is not reported.
Reply close_all(Connection& c) {
  for (auto& f : c.files)
    if (f) call(*f, op_close, 0, nullptr, f->length, 0);
  c.files.clear();
  return {};
}

Reply carry_out(Connection& c, const w::request_head& h, const unsigned char *p, size_t n) {
  // Configured failures come before any other test, so a listed type fails whatever its handle or
  // payload, and nothing is carried out.
  auto it = c.s.fail.find(h.type);
  if (it != c.s.fail.end()) return failure(it->second);
  // Must come before the table lookup: report handles are not indexes into c.files, and an open
  // with letter B or X would otherwise reach do_open.
  if (is_report_request(h, p, n)) {
    ReportReply r = serve_report(h, p, n, [&c](const std::string& given, std::string& out) {
      return local_path(c, given, out);
    });
    return {r.result, r.error, std::move(r.payload)};
  }
  // May be null here. The first switch holds the requests that need no open file; the test for
  // null follows it and guards the second.
  OpenFile *f = file_of(c, h.handle);
  switch (h.type) {
    case op_open: return do_open(c, h, p, n);
    case op_chdir: {
      std::string dir, path;
      if (n == 0 || p[n - 1] != 0) return failure(st_bad_argument);
      dir = reinterpret_cast<const char *>(p);
      if (!local_path(c, dir, path)) return failure(ENOENT);
      struct stat st;
      // The directory must exist before cwd changes, so a failed request leaves the old one in
      // force.
      if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return failure(ENOENT);
      // Root "/srv/kor" and path "/srv/kor/a" give "/a". The root itself leaves an empty string,
      // which becomes "/".
      c.cwd = path.substr(c.s.root.size());
      if (c.cwd.empty()) c.cwd = "/";
      return {};
    }
    case op_getcwd: {
      Reply r;
      add(r.payload, c.cwd.data(), c.cwd.size());
      return r;
    }
    case op_server_env: {
      // The name may or may not end in a zero byte, so the search for one is bounded by n.
      std::string name(reinterpret_cast<const char *>(p), n ? strnlen(reinterpret_cast<const char *>(p), n) : 0);
      std::string value;
      // Answered with the root before the configured variables are looked at, so an entry of this
      // name in them has no effect.
      if (name == "KORVEL") value = c.s.root;
      else if (c.s.env.count(name)) value = c.s.env.at(name);
      else return failure(ENOENT);
      Reply r;
      add(r.payload, value.data(), value.size());
      return r;
    }
    case op_server_info: {
      Reply r;
      w::add16(r.payload, c.s.read_only ? 2 : 0);
      // The notice takes exactly 60 bytes, cut or filled with zeros, so the reply is 2 + 60 = 62
      // bytes.
      std::string notice = c.s.notice.substr(0, 60);
      notice.resize(60, '\0');
      add(r.payload, notice.data(), notice.size());
      return r;
    }
    case op_check_level: return {c.s.level, 0, {}};
    case op_close_all: return close_all(c);
    // Transactions belong to no single file, so they go to the driver without handle, record or
    // keys.
    case op_begin:
    case op_commit:
    case op_abort:
      return from_driver(btrieve_driver(h.type, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0));
    case op_remove:
    case op_exists:
    case op_temp_name: return by_name(c, h, p, n);
    default: break;
  }
  if (!f) return failure(st_not_open);
  switch (h.type) {
    case op_close: {
      int r = call(*f, op_close, 0, nullptr, f->length, 0);
      // The entry is emptied even when the driver reports a failure, so the handle cannot be used
      // again.
      c.files[h.handle].reset();
      return from_driver(r);
    }
    case op_start:
    case op_read:
    case op_restore: return do_read(*f, h, p, n);
    case op_insert: return do_insert(*f, h, p, n);
    case op_update: return do_update(*f, h, p, n);
    case op_delete:
    case op_unlock: return from_driver(record_call(*f, h.type, h.flags, f->length, h.key));
    case op_stat: return do_stat(*f, h);
    case op_get_position: {
      int r = record_call(*f, op_get_position, h.flags, f->length, h.key);
      Reply out = from_driver(r);
      if (r >= 0) add(out.payload, position_buffer, position_size);
      return out;
    }
    case op_get_direct:
    case op_get_direct_alt: {
      // The client returns a position it was given earlier. It has to be in the shared buffer
      // before the call, as the driver takes it from there.
      if (n != size_t(position_size)) return failure(st_bad_argument);
      std::memcpy(position_buffer, p, n);
      int r = record_call(*f, h.type, h.flags, f->length, h.key);
      Reply out = from_driver(r);
      // Unlike a read, this reply holds the record alone, with no position in front.
      if (r >= 0) add(out.payload, f->record.data(), f->record.size());
      return out;
    }
    default: return failure(st_bad_argument);
  }
}

bool send_reply(Connection& c, const Reply& r) {
  std::vector<unsigned char> coded;
  const std::vector<unsigned char> *body = &r.payload;
  w::reply_head h{int16_t(r.result), int16_t(r.error), int16_t(r.payload.size())};
  if (w::encode(r.payload.data(), r.payload.size(), coded)) {
    // A negative length tells the client that the body is encoded: 300 bytes coded into 120 are
    // announced as -120. The header's length is 16 bits and signed, so a payload must stay below
    // 32768 bytes.
    h.length = int16_t(-int(coded.size()));
    body = &coded;
  }
  std::vector<unsigned char> out(w::reply_header);
  w::pack(h, out.data());
  out.insert(out.end(), body->begin(), body->end());
  return w::send_all(c.fd, out.data(), out.size());
}

bool read_text(int fd, size_t max, std::string& out) {
  unsigned char lw[2];
  if (!w::recv_all(fd, lw, 2)) return false;
  size_t n = w::get16(lw);
  // Tested before the string is sized, so a length over the limit ends the handshake without its
  // bytes being read.
  if (n > max) return false;
  out.resize(n);
  return n == 0 || w::recv_all(fd, out.data(), n);
}

// The handshake: 0 accepted, else the refusal's error number (-1: the
// connection broke).
int check_handshake(Connection& c) {
  unsigned char word[2];
  if (!w::recv_all(c.fd, word, 2)) return -1;
  int first = w::get16(word);
  std::string login, ident, host;
  if (first != w::main_word && first != w::other_word) return 13;
  // The three texts follow the first word in this fixed order. All are read before any is judged,
  // so that the log shows a refused client's details too.
  if (!read_text(c.fd, w::login_max, login) || !read_text(c.fd, w::ident_length, ident) ||
      !read_text(c.fd, w::host_max, host))
    return 13;
  log_line(c, "handshake " + std::to_string(first) + " " + login + " " + ident + " " + host);
  if (ident != std::string(w::ident, w::ident_length)) return 13;
  std::vector<std::string> users = c.s.users;
  // With no users configured, only the account running the process is accepted.
  if (users.empty()) users.push_back(login_name());
  bool known = false;
  for (const std::string& u : users) known = known || u == login;
  if (!known) return 13;
  // An empty host setting accepts a client from whatever host it names.
  if (!c.s.host.empty() && host != c.s.host) return 13;
  return 0;
}

std::string logged_text(const w::request_head& h, const unsigned char *p, size_t n) {
  switch (h.type) {
    case op_chdir:
    case op_remove:
    case op_exists:
    case op_server_env: return " \"" + std::string(reinterpret_cast<const char *>(p), strnlen(reinterpret_cast<const char *>(p), n)) + "\"";
    case op_open:
      // The sizes are tested here as well, because the line is logged before do_open has checked
      // the payload.
      if (n >= 8 && 8 + size_t(w::get16(p + 4)) + w::get16(p + 6) == n)
        return " \"" + std::string(reinterpret_cast<const char *>(p + 8 + w::get16(p + 4)), w::get16(p + 6)) + "\"";
      return "";
    default: return "";
  }
}

}  // namespace

// Runs the handshake, then a loop of one request and one reply at a time: header, payload,
// decoding if needed, carry_out, send_reply. Requests are handled strictly in order, which lets
// the files share one position buffer. Any break in the stream leaves the loop, and the driver's
// files still open are closed after it.
void serve_connection(int fd, const Settings& s) {
  Connection c{fd, s, -1, "/", {}};
  int on = 1;
  // Replies are often small and the client waits for each, so they should not be held back to be
  // joined with later data.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (!s.log.empty()) c.log = open(s.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  int refused = check_handshake(c);
  if (refused != 0) {
    // A broken connection (-1) gets no answer; a refusal sends its number as one word.
    if (refused > 0) {
      unsigned char word[2];
      w::put16(word, uint16_t(refused));
      w::send_all(fd, word, 2);
    }
    log_line(c, "refused " + std::to_string(refused));
    close(fd);
    return;
  }
  unsigned char ok[2] = {0, 0};
  if (!w::send_all(fd, ok, 2)) return;
  // Allocated once and reused for every request; the test of n against the same limit keeps each
  // payload inside them.
  std::vector<unsigned char> coded(w::request_payload_max), payload(w::request_payload_max);
  for (;;) {
    unsigned char head[w::request_header];
    if (!w::recv_all(fd, head, sizeof head)) break;
    w::request_head h = w::unpack_request(head);
    // A negative length marks an encoded payload. Widening to int before the sign change keeps
    // -32768 in range.
    size_t n = size_t(h.length < 0 ? -int(h.length) : h.length);
    log_line(c, "request " + std::to_string(h.type) + " handle " + std::to_string(h.handle) +
                    " flags " + std::to_string(h.flags) + " key " + std::to_string(int16_t(h.key)) +
                    " length " + std::to_string(h.length));
    // The payload of such a header has not been read, so the start of the next request could not
    // be found; the connection ends instead of answering an error.
    if (n > w::request_payload_max || h.type < op_first || h.type > op_last) break;
    size_t got = n;
    if (h.length < 0) {
      if (!w::recv_all(fd, coded.data(), n)) break;
      long m = w::decode(coded.data(), n, payload.data(), payload.size());
      if (m < 0) break;
      // From here on the decoded size counts, not the size on the wire.
      got = size_t(m);
    } else if (n && !w::recv_all(fd, payload.data(), n)) {
      break;
    }
    // A reset ends the connection without a reply.
    if (h.type == op_reset) break;
    std::string text = logged_text(h, payload.data(), got);
    if (!text.empty()) log_line(c, "  text" + text);
    Reply r = carry_out(c, h, payload.data(), got);
    // Errors of a request travel inside the reply and the loop goes on; only a failed send ends
    // it.
    if (!send_reply(c, r)) break;
  }
  close_all(c);
  close(fd);
}

}  // namespace korserver
