// One driver call carried out on a file server: the request's payload by
// type, the exchange with its coding and bounds, the reply put where the
// caller expects it, and the mapping of paths to the server's.
#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "runtime/base/install/install.h"
#include "runtime/base/os/signals.h"
#include "runtime/data/remote/remote_internal.h"
#include "runtime/data/table_base.h"

namespace kor {

namespace ot = optab;

namespace remote {

// Built on the first call and shared by the whole process; request and reply are reused by each
// exchange, so a reply must be consumed before the next request.
Client& client() {
  static Client c;
  return c;
}

namespace {

// The listed fields of a call's field list as (offset, length) spans.
std::vector<wire::span> field_spans(const unsigned char *object, uint32_t fields) {
  std::vector<wire::span> out;
  if (!fields || !object) return out;
  uint32_t obj = base_offset(object);
  // No list can have more entries than fit in the table, so this count ends the walk even when the
  // links form a loop.
  size_t limit = table_base().ops_length / ot::field_list::size + 1;
  for (uint32_t e = fields; e != 0 && limit-- > 0;) {
    ot::Rec entry = base_rec(e, ot::field_list::size);
    uint32_t field = entry.get(ot::field_list::field);
    ot::Rec fd = base_rec(field, ot::field::size);
    uint32_t bytes = fd.get(ot::field::elem_size) * fd.get(ot::field::occurs);
    // The offset is counted from the start of the record object. A field of element size 4
    // occurring 3 times gives a span of 12 bytes.
    out.push_back({uint16_t(rec_offs(obj, field)), uint16_t(bytes)});
    e = entry.get(ot::field_list::next);
  }
  return out;
}

void add_bytes(std::vector<unsigned char>& out, const void *p, size_t n) {
  const unsigned char *b = static_cast<const unsigned char *>(p);
  if (b && n) out.insert(out.end(), b, b + n);
}

// A start carries a key whatever its mode; a read does so only when it is not a relative one
// (next, previous, first, last).
bool keyed(int op, uint32_t flags) {
  return op == op_start || !(flags & (mode_next | mode_prev | mode_first | mode_last));
}

// The key bytes of index key_no taken from the record.
void add_key_bytes(std::vector<unsigned char>& out, const key_desc *keys, int key_no,
                   const unsigned char *record, int length) {
  // Key numbers count from 1, so key 1 is keys[0]. Number 0 and a missing record add no key bytes.
  if (!keys || key_no < 1 || key_no > 16 || !record) return;
  const key_desc& d = keys[key_no - 1];
  for (int s = 0; s < d.n_segments && s < key_desc_slots; s++) {
    int off = d.seg[s].offset, len = d.seg[s].length;
    // A segment reaching outside the record is left out rather than read past the buffer.
    if (off < 0 || len < 0 || off + len > length) continue;
    add_bytes(out, record + off, size_t(len));
  }
}

bool send_request(int s, const wire::request_head& head, const unsigned char *payload, size_t n) {
  static std::vector<unsigned char> coded;
  wire::request_head h = head;
  const unsigned char *body = payload;
  // The sign of the length tells the receiver the form of the body: 300 plain bytes go as 300, and
  // the same bytes coded into 120 go as -120. The header is packed after this choice because it
  // carries the final length.
  h.length = int16_t(n);
  if (wire::encode(payload, n, coded)) {
    h.length = int16_t(-int(coded.size()));
    body = coded.data();
    n = coded.size();
  }
  std::vector<unsigned char>& out = client().request;
  out.resize(wire::request_header + n);
  wire::pack(h, out.data());
  if (n) std::memcpy(out.data() + wire::request_header, body, n);
  return wire::send_all(client().servers[s].socket, out.data(), out.size());
}

[[noreturn]] void stream_failure(int s, const char *what) {
  // Taken before close can change it. exchange clears errno beforehand, so a zero here means the
  // stream ended without a system error, reported as EIO.
  int e = errno ? errno : EIO;
  Server& sv = client().servers[s];
  close(sv.socket);
  sv.socket = failed;
  connection_failure(what, e);
}

// The reply's payload into client().reply (decoded); false, the stream
// kept in step, when it does not fit cap.
bool read_payload(int s, int16_t length, size_t cap, size_t *got) {
  int fd = client().servers[s].socket;
  std::vector<unsigned char>& r = client().reply;
  // Widened to int before the negation, since -32768 has no positive counterpart in 16 bits.
  size_t n = size_t(length < 0 ? -int(length) : length);
  *got = 0;
  if (length > 0) {
    if (n > cap) {
      // The unwanted bytes are still read off the socket; otherwise the next exchange would take
      // them for a reply header.
      if (!wire::discard(fd, n)) stream_failure(s, "SERVER READ");
      return false;
    }
    r.resize(n);
    if (!wire::recv_all(fd, r.data(), n)) stream_failure(s, "SERVER READ");
    *got = n;
    return true;
  }
  // The coded bytes are read in full before decoding, so a decode that fails or exceeds cap leaves
  // the stream at the next header. The reply buffer keeps the size cap; *got tells how much of it
  // is valid.
  std::vector<unsigned char> coded(n);
  if (!wire::recv_all(fd, coded.data(), n)) stream_failure(s, "SERVER READ");
  r.resize(cap);
  long m = wire::decode(coded.data(), n, r.data(), cap);
  if (m < 0) return false;
  *got = size_t(m);
  return true;
}

}  // namespace

// Sends a bare header and waits for no reply. The return value and iserrno follow the close alone;
// a failed send shows only in errno. An unconnected server gives 0.
int disconnect(int s) {
  Server& sv = client().servers[s];
  if (sv.socket < 0) return 0;
  wire::request_head h{uint16_t(op_reset), 0, 0, 0, 0};
  unsigned char head[wire::request_header];
  wire::pack(h, head);
  bool sent = wire::send_all(sv.socket, head, sizeof head);
  int e = errno;
  int r = close(sv.socket);
  sv.socket = not_connected;
  if (!sent && r == 0) errno = e;
  iserrno = r == 0 ? 0 : errno;
  return r;
}

int exchange(int s, const wire::request_head& head, const unsigned char *payload, size_t n,
             size_t cap, size_t *got) {
  *got = 0;
  // Refused before a byte is sent, so the connection stays usable.
  if (n > wire::request_payload_max) {
    iserrno = st_record_too_long;
    return -1;
  }
  if (head.type == op_reset) return disconnect(s);
  // A value left by an earlier call would otherwise be reported by stream_failure.
  errno = 0;
  if (!send_request(s, head, payload, n)) stream_failure(s, "SERVER WRITE");
  unsigned char rh[wire::reply_header];
  if (!wire::recv_all(client().servers[s].socket, rh, sizeof rh)) stream_failure(s, "SERVER READ");
  wire::reply_head reply = wire::unpack_reply(rh);
  if (cap > wire::reply_payload_max) cap = wire::reply_payload_max;
  bool fits = reply.length == 0 || read_payload(s, reply.length, cap, got);
  if (!fits) {
    *got = 0;
    // The server may have carried out the request, but its result and error word are dropped here
    // in favour of the length error.
    iserrno = st_record_too_long;
    return -1;
  }
  iserrno = reply.error;
  if (reply.error > 0) errno = reply.error;
  return reply.result;
}

}  // namespace remote

using namespace remote;

// Leaves undecided on the first main connection: on when the level check passes, off when
// KORSERVER is missing or a connection fails.
server_mode the_server_mode = server_mode::undecided;

int server_level() { return client().level; }

// With root "/opt/kor" and the server's value "/srv/k", "/opt/kor/lib/a" becomes "/srv/k/lib/a".
// "/opt/korx" is not mapped, because a separator or the end must follow the root.
std::string map_server_path(const std::string& path, int s) {
  std::string out = path;
  std::string root = install_dirs().root;
  while (!root.empty() && (root.back() == '/' || root.back() == '\\')) root.pop_back();
  auto same = [](char a, char b) {
    return a == b || ((a == '/' || a == '\\') && (b == '/' || b == '\\'));
  };
  bool prefix = !root.empty() && out.size() >= root.size() &&
                std::equal(root.begin(), root.end(), out.begin(), same) &&
                (out.size() == root.size() || out[root.size()] == '/' || out[root.size()] == '\\');
  if (prefix) {
    // The buffer carries the variable's name out and its value back. The value may take all but
    // the last byte, which is left for the null.
    char value[directory_max + 2] = "KORVEL";
    int saved = iserrno;
    // This request is made from within build when another one is being prepared. It does not
    // recurse further, as the op_server_env case maps no path. iserrno is put back so that the
    // lookup leaves no trace in the caller's status.
    int r = server_request('I', op_server_env, server_slot(s), 0, value, int(sizeof value),
                           nullptr, 0, nullptr, 0);
    iserrno = saved;
    std::string v = r < 0 ? "" : std::string(value);
    bool clean = !v.empty();
    for (unsigned char ch : v)
      if (ch < 0x20 || ch == 0x7F) clean = false;
    std::string rest = out.substr(root.size());
    while (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) rest.erase(0, 1);
    while (!v.empty() && (v.back() == '/' || v.back() == '\\')) v.pop_back();
    std::string mapped = v + "/" + rest;
    // An empty value, one with control characters or a result over directory_max leaves the path
    // unmapped; the separators are still turned below.
    if (clean && mapped.size() <= directory_max) out = mapped;
  }
  for (char& ch : out)
    if (ch == '\\') ch = '/';
  return out;
}

namespace {

// The payload of a request, and the reply room the call has.
struct Built {
  // Held apart from client().request, which a path lookup during build overwrites.
  std::vector<unsigned char> payload;
  uint16_t flags_word = 0;
  size_t cap = 0;
  // Kept for place, which needs the same spans in the same order to spread the reply over the
  // record.
  std::vector<wire::span> spans;
};

Built build(char letter, int op, uint32_t flags, void *buffer, int length, const key_desc *keys,
            int key_no, const unsigned char *object, uint32_t fields, int s) {
  Built b;
  unsigned char *buf = static_cast<unsigned char *>(buffer);
  size_t len = length > 0 ? size_t(length) : 0;
  // Only the low 16 bits travel; the slot bits at the top are for this side alone.
  b.flags_word = uint16_t(flags);
  std::vector<unsigned char>& p = b.payload;
  switch (op) {
    // Four words (letter, record length, key bytes, path bytes) come before the key descriptions
    // and the path, so neither needs a terminator. For this call key_no is the number of keys.
    case op_open: {
      std::string path = map_server_path(buf ? reinterpret_cast<char *>(buf) : "", s);
      std::vector<unsigned char> k;
      wire::put_key_descs(keys, keys ? key_no : 0, k);
      wire::add16(p, uint16_t(letter));
      wire::add16(p, uint16_t(length));
      wire::add16(p, uint16_t(k.size()));
      wire::add16(p, uint16_t(path.size()));
      add_bytes(p, k.data(), k.size());
      add_bytes(p, path.data(), path.size());
      break;
    }
    case op_start:
    case op_read:
    case op_restore: {
      b.spans = field_spans(object, fields);
      bool with_key = op != op_restore && keyed(op, flags);
      // An empty field block is still written when a key follows, so that the key has a block
      // before it in either case.
      if (!b.spans.empty() || with_key) wire::put_field_block(b.spans, p);
      if (with_key) add_key_bytes(p, keys, key_no, buf, length);
      b.cap = wire::position_bytes + len;
      break;
    }
    case op_insert:
      add_bytes(p, buf, len);
      b.cap = wire::position_bytes;
      break;
    case op_update: {
      std::vector<wire::span> spans = field_spans(object, fields);
      wire::put_field_block(spans, p);
      // Without a field list the whole record follows the empty block; otherwise just the listed
      // fields follow, packed in list order.
      if (spans.empty()) add_bytes(p, buf, len);
      for (const wire::span& sp : spans)
        if (size_t(sp.offset) + sp.length <= len) add_bytes(p, buf + sp.offset, sp.length);
      break;
    }
    case op_remove:
    case op_exists:
    case op_chdir: {
      std::string path = map_server_path(buf ? reinterpret_cast<char *>(buf) : "", s);
      add_bytes(p, path.c_str(), path.size() + 1);
      if (op != op_chdir) b.flags_word = uint16_t(letter);
      break;
    }
    case op_stat:
      // Number 0 asks for the file's data, a positive one for a key's description and a negative
      // one for the file status; each has its own reply size.
      b.cap = key_no == 0 ? 10 : key_no > 0 ? 4 + 6 * key_desc_slots : file_status_bytes;
      break;
    case op_get_position:
      b.cap = wire::position_bytes;
      break;
    // The record is chosen by the position an earlier call left in position_buffer, not by an
    // argument.
    case op_get_direct:
    case op_get_direct_alt:
      add_bytes(p, position_buffer, position_size);
      b.cap = len;
      break;
    case op_server_env:
      add_bytes(p, buf, buf ? std::strlen(reinterpret_cast<char *>(buf)) + 1 : 0);
      b.cap = len ? len - 1 : 0;
      break;
    case op_temp_name:
      b.flags_word = uint16_t(letter);
      b.cap = len ? len - 1 : 0;
      break;
    case op_getcwd:
      b.cap = len ? len - 1 : 0;
      break;
    case op_server_info:
      b.cap = len;
      break;
    default:
      break;
  }
  return b;
}

// The reply's payload put where the call expects it.
void place(int op, const Built& b, void *buffer, int length, int key_no, size_t got) {
  const unsigned char *r = client().reply.data();
  unsigned char *buf = static_cast<unsigned char *>(buffer);
  size_t len = length > 0 ? size_t(length) : 0;
  switch (op) {
    case op_read:
    case op_restore:
    case op_start: {
      // An empty reply leaves both the current position and the caller's record as they were.
      if (got == 0) return;
      size_t pos = got < wire::position_bytes ? got : wire::position_bytes;
      std::memcpy(position_buffer, r, pos);
      const unsigned char *rec = r + pos;
      size_t n = got - pos;
      if (!buf) return;
      if (b.spans.empty()) {
        std::memcpy(buf, rec, n < len ? n : len);
        return;
      }
      // Fields arrive packed: with spans (10, 4) and (30, 2), reply bytes 0 to 3 go to offset 10
      // and bytes 4 to 5 to offset 30. The index also moves past a span that does not fit the
      // record, or later fields would shift.
      size_t at = 0;
      for (const wire::span& sp : b.spans) {
        if (at + sp.length > n) break;
        if (size_t(sp.offset) + sp.length <= len) std::memcpy(buf + sp.offset, rec + at, sp.length);
        at += sp.length;
      }
      return;
    }
    case op_insert:
    case op_get_position:
      std::memcpy(position_buffer, r, got < size_t(position_size) ? got : size_t(position_size));
      return;
    case op_stat:
      // The length argument is not consulted here: the caller's buffer must have room for the
      // stat_record, the key_desc or the file status it asks for.
      if (!buf) return;
      if (key_no == 0 && got >= 10) {
        // Decoded member by member, because the 10 reply bytes have no padding and the struct may.
        stat_record st{int16_t(wire::get16(r)), int16_t(wire::get16(r + 2)),
                       int16_t(wire::get16(r + 4)), int32_t(wire::get32(r + 6))};
        std::memcpy(buf, &st, sizeof st);
      } else if (key_no > 0) {
        std::vector<key_desc> d;
        if (wire::parse_key_descs(r, got, 1, d)) std::memcpy(buf, &d[0], sizeof(key_desc));
      } else {
        std::memcpy(buf, r, got);
      }
      return;
    default:
      if (!buf) return;
      if (got) std::memcpy(buf, r, got);
      // build limits these replies to length - 1, which leaves this byte free for a positive
      // length.
      if (op == op_server_env || op == op_temp_name || op == op_getcwd) buf[got] = 0;
      return;
  }
}

// Interrupts held for the length of a request, also when a failure ends
// the run from inside it.
struct HeldSignals {
  HeldSignals() { hold_signals(); }
  ~HeldSignals() { release_signals(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};

bool is_text_reply(int op) { return op == op_server_env || op == op_temp_name || op == op_getcwd; }

// Type 15 and 21 on server 0 first go to every other connected server.
void to_other_servers(int op) {
  Client& c = client();
  // Server 0 is left out because server_request deals with it itself once this returns.
  for (int s = max_servers - 1; s >= 1; s--) {
    if (c.servers[s].socket < 0) continue;
    if (op == op_reset) {
      disconnect(s);
      continue;
    }
    size_t got;
    // The result is ignored, so one server's refusal does not keep the others from being closed.
    exchange(s, {uint16_t(op_close_all), 0, 0, 0, 0}, nullptr, 0, 0, &got);
  }
}

}  // namespace

int server_request(char letter, int op, uint32_t flags, int handle, void *buffer, int length,
                   const key_desc *keys, int key_no, const unsigned char *object,
                   uint32_t fields) {
  Client& c = client();
  int s = slot_server(flags);
  if (c.servers[s].socket < 0) {
    // Closing what is not connected succeeds, and no connection is opened for it; other servers
    // may still be open, so they are told first.
    if (op == op_close_all || op == op_reset) {
      if (s == 0) to_other_servers(op);
      return 0;
    }
    // Only server 0 is connected on demand, and not after it has failed.
    if (s != 0 || c.servers[0].socket == failed) {
      iserrno = st_cannot_use_server;
      return -1;
    }
    // Slot 0 is free at this point, so connect_server takes it as the first free one.
    if (connect_server("") < 0) return -1;
  }
  if (op < op_first || op > op_last || op == 5 || op == 6) {
    iserrno = st_bad_argument;
    return -1;
  }
  // Placed after the connection on demand, so this hold does not span the connection attempts and
  // their pauses.
  HeldSignals held;
  if (letter == 'P') letter = 'E';
  Built b = build(letter, op, flags, buffer, length, keys, key_no, object, fields, s);
  wire::request_head h{uint16_t(op), uint16_t(handle), b.flags_word,
                       uint16_t(op == op_open ? (keys ? key_no : 0) : key_no), 0};
  if (op == op_close_all && s == 0) {
    to_other_servers(op);
    // With the mode on, server 0 gets the close request with the letter in its flags word;
    // otherwise the call becomes a reset, which ends the connection.
    if (the_server_mode == server_mode::on) h.flags = uint16_t(letter);
    else h.type = op_reset;
  } else if (op == op_reset && s == 0) {
    to_other_servers(op);
  }
  size_t got = 0;
  int r = exchange(s, h, b.payload.data(), b.payload.size(), b.cap, &got);
  // A failed call may still bring bytes, and these are delivered too. A text call that brings none
  // gets an empty string, so the caller does not take the name it sent for an answer.
  if (r >= 0 || got) place(op, b, buffer, length, key_no, got);
  else if (is_text_reply(op) && buffer && length > 0) static_cast<char *>(buffer)[0] = 0;
  return r;
}

// "alpha:/data/x" returns the slot of alpha and leaves "/data/x" in path. On -1 the path is
// unchanged.
int resolve_server_number(std::string& path) {
  Client& c = client();
  if (the_server_mode == server_mode::undecided) {
    int saved = iserrno;
    if (connect_server("") < 0) iserrno = saved;  // no KORSERVER: nothing to report
  }
  size_t colon = path.find(':');
  // A colon at index 1 is read as a drive letter, as in "c:/x", so a host name needs at least two
  // characters.
  if (colon == std::string::npos || colon < 2) return -1;
  std::string host = path.substr(0, colon);
  int found = -1;
  for (int s = 0; s < max_servers && found < 0; s++)
    if (c.servers[s].socket >= 0 && c.servers[s].host == host) found = s;
  // The name is resolved only after the plain comparison fails, which spares a host lookup for
  // names stored as given.
  if (found < 0) {
    std::string canonical = canonical_name(host);
    for (int s = 0; s < max_servers && found < 0; s++)
      if (c.servers[s].socket >= 0 && c.servers[s].host == canonical) found = s;
  }
  if (found < 0) found = connect_server(host);
  if (found < 0) return -1;
  path = path.substr(colon + 1);
  return found;
}

bool resolve_server_path(std::string& path, uint32_t& flags) {
  int s = resolve_server_number(path);
  if (s < 0) return false;
  flags &= ~flag_server_slot;
  // No slot bits already mean server 0, so they are left out for it while the mode is on. Server 2
  // gives 3 << 28, which slot_server turns back into 2.
  if (!(s == 0 && the_server_mode == server_mode::on)) flags |= server_slot(s);
  return true;
}

}  // namespace kor
