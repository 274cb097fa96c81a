// btrdump: prints a record-manager file's specification, then its records
// in the order of a key (or in physical order), each with its position,
// its key value and a hex dump.
//
//   btrdump [-s] [-k key | -p] [-r] [-n count] file.btr
//   btrdump -c file.btr
//     -c        checks the file: every key against its record, the record
//               count, and any commit still pending; prints "ok" or the
//               first fault, exit 0 or 1
//     -s        the specification only
//     -k key    records in the order of this key (0-based; default 0)
//     -p        records in physical order
//     -r        backwards
//     -n count  at most this many records
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/data/recman/check.h"
#include "runtime/data/recman/recman.h"

namespace {

using namespace kor;

// pos counts from 1 within the record; show_key subtracts 1 to get the offset.
struct Segment {
  unsigned pos, len, flags, type;
};

// keys[k] and distinct[k] describe the same key and are filled together. keys can be shorter than
// indexes when the buffer ends early, so loops and range checks go by keys.size().
struct Spec {
  unsigned record_length = 0, page_size = 0, indexes = 0, flags = 0, prealloc = 0;
  uint32_t records = 0;
  std::vector<std::vector<Segment>> keys;
  std::vector<uint32_t> distinct;
};

// Put together byte by byte, low byte first, so neither alignment nor the host's byte order
// matters: 34 12 gives 0x1234.
unsigned u16(const uint8_t *p) { return unsigned(p[0] | (p[1] << 8)); }
// The casts come before the shifts because a byte of 0x80 or more shifted left by 24 would not fit
// a signed int.
uint32_t u32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The segment entries follow the fixed header in one run with no count per key. The flag
// recman_seg_next says that the key goes on in the next entry, so keys can be found only by
// walking from the first.
Spec read_spec(const uint8_t *b, size_t len) {
  Spec s;
  s.record_length = u16(b);
  s.page_size = u16(b + 2);
  s.indexes = u16(b + 4);
  s.records = u32(b + 6);
  s.flags = u16(b + 10);
  s.prealloc = u16(b + 14);
  size_t at = recman_spec_header;
  for (unsigned k = 0; k < s.indexes && at + recman_spec_segment <= len; k++) {
    s.keys.emplace_back();
    // The distinct count is taken from the key's first segment entry, before the inner loop moves
    // on.
    s.distinct.push_back(u32(b + at + 6));
    for (; at + recman_spec_segment <= len; at += recman_spec_segment) {
      const uint8_t *g = b + at;
      s.keys.back().push_back({u16(g), u16(g + 2), u16(g + 4), g[10]});
      // An entry without the flag closes the key. The break skips the loop's own increment, so at
      // is stepped here; otherwise the next key would start on this same entry.
      if (!(u16(g + 4) & recman_seg_next)) {
        at += recman_spec_segment;
        break;
      }
    }
  }
  return s;
}

// Without the extended flag the type byte is not looked at, and the numeric flag alone decides.
// show_key compares these texts to choose its format, so a changed wording must be changed there
// too.
const char *type_name(const Segment &g) {
  if (!(g.flags & recman_seg_extended)) return (g.flags & recman_seg_numeric) ? "unsigned binary" : "string";
  switch (g.type) {
    case recman_type_string: return "string";
    case recman_type_integer: return "signed integer";
    case recman_type_float: return "float";
    case recman_type_unsigned: return "unsigned binary";
    default: return "unknown type";
  }
}

void print_spec(const char *file, const Spec &s) {
  std::printf("file %s\n", file);
  std::printf("record length %u, page size %u, %u indexes, %" PRIu32 " records, file flags 0x%04x, preallocation %u\n",
              s.record_length, s.page_size, s.indexes, s.records, s.flags, s.prealloc);
  for (size_t k = 0; k < s.keys.size(); k++) {
    const auto &segs = s.keys[k];
    unsigned len = 0;
    for (const Segment &g : segs) len += g.len;
    // Duplicates and modifiable are reported from the first segment's flags for the whole key;
    // descending is reported per segment.
    unsigned f = segs.empty() ? 0 : segs[0].flags;
    std::printf("key %zu: %s, %s, %zu segment%s, %u bytes, %" PRIu32 " distinct values\n", k,
                (f & recman_seg_duplicates) ? "duplicates" : "unique",
                (f & recman_seg_modifiable) ? "modifiable" : "not modifiable", segs.size(), segs.size() == 1 ? "" : "s",
                len, s.distinct[k]);
    for (size_t i = 0; i < segs.size(); i++)
      std::printf("  segment %zu: position %u, length %u, %s%s, flags 0x%04x\n", i + 1, segs[i].pos, segs[i].len,
                  type_name(segs[i]), (segs[i].flags & recman_seg_descending) ? ", descending" : "", segs[i].flags);
  }
}

// A key value as a user reads it: numbers as numbers, strings quoted.
std::string show_key(const std::vector<Segment> &segs, const uint8_t *rec) {
  std::string out;
  char buf[64];
  for (const Segment &g : segs) {
    if (!out.empty()) out += ", ";
    const uint8_t *p = rec + g.pos - 1;
    std::string kind = type_name(g);
    uint64_t v = 0;
    // Low byte first, eight bytes at most, since a shift of 64 or more is undefined for v.
    for (unsigned i = 0; i < g.len && i < 8; i++) v |= uint64_t(p[i]) << (8 * i);
    if (kind == "signed integer") {
      // Extends the sign of a short integer: FE FF reads as 0xFFFE, its bit 15 is set, and filling
      // the bits above with ones gives -2. With eight bytes the sign is already in place, and the
      // shift by 64 has to be avoided.
      if (g.len < 8 && (v >> (8 * g.len - 1)) & 1) v |= ~uint64_t(0) << (8 * g.len);
      std::snprintf(buf, sizeof buf, "%" PRId64, int64_t(v));
      out += buf;
    } else if (kind == "unsigned binary" && g.len <= 8) {
      // An unsigned key longer than eight bytes does not fit v and is shown by the last branch, as
      // quoted text.
      std::snprintf(buf, sizeof buf, "%" PRIu64, v);
      out += buf;
    } else if (kind == "float") {
      double d;
      if (g.len == 4) {
        float f;
        // memcpy because the key may lie at any alignment within the record.
        std::memcpy(&f, p, 4);
        d = f;
      } else {
        std::memcpy(&d, p, 8);
      }
      // 17 digits are enough to tell any two doubles apart.
      std::snprintf(buf, sizeof buf, "%.17g", d);
      out += buf;
    } else {
      out += '"';
      for (unsigned i = 0; i < g.len; i++) {
        // The quote and the backslash are escaped as well, so a quote in the output can only be a
        // delimiter and a backslash can only start an escape.
        if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\') {
          out += char(p[i]);
        } else {
          std::snprintf(buf, sizeof buf, "\\x%02x", p[i]);
          out += buf;
        }
      }
      out += '"';
    }
  }
  return out;
}

// A short last row is filled with three blanks for each missing byte, which keeps the text column
// in line: with 20 bytes, row 0010 has 4 bytes and 12 fillers.
void dump(const uint8_t *rec, unsigned len) {
  for (unsigned row = 0; row < len; row += 16) {
    std::printf("  %04x ", row);
    for (unsigned i = row; i < row + 16; i++) {
      if (i < len)
        std::printf(" %02x", rec[i]);
      else
        std::printf("   ");
    }
    std::printf("  ");
    for (unsigned i = row; i < row + 16 && i < len; i++) std::putchar(rec[i] >= 0x20 && rec[i] < 0x7F ? rec[i] : '.');
    std::printf("\n");
  }
}

int fail(const char *what, const char *file, int status) {
  std::fprintf(stderr, "btrdump: %s %s: status %d (%s)\n", what, file, status, recman_status_text(status));
  return 1;
}

// A status from recman_check goes to stderr through fail(), while a fault it found in the file is
// printed on stdout; both return 1.
int check(const char *file) {
  std::string fault;
  if (int st = recman_check(file, fault)) return fail("cannot open", file, st);
  std::printf("%s\n", fault.empty() ? "ok" : (std::string(file) + ": " + fault).c_str());
  return fault.empty() ? 0 : 1;
}

int usage() {
  std::fprintf(stderr, "usage: btrdump [-s] [-k key | -p] [-r] [-n count] file.btr\n       btrdump -c file.btr\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  bool spec_only = false, physical = false, backwards = false, checking = false;
  // shown counts up from 0 and so cannot equal -1, which makes that the value for no limit; -n 0
  // prints no records.
  long key_no = 0, limit = -1;
  int c;
  while ((c = getopt(argc, argv, "csk:prn:")) != -1) {
    char *end = nullptr;
    switch (c) {
      case 'c': checking = true; break;
      case 's': spec_only = true; break;
      case 'p': physical = true; break;
      case 'r': backwards = true; break;
      case 'k':
        key_no = std::strtol(optarg, &end, 10);
        // The upper bound also means that the later cast to int16_t loses nothing.
        if (*end || key_no < 0 || key_no > 119) return usage();
        break;
      case 'n':
        limit = std::strtol(optarg, &end, 10);
        if (*end || limit < 0) return usage();
        break;
      default: return usage();
    }
  }
  if (optind + 1 != argc) return usage();
  const char *file = argv[optind];
  // Must come before the strcpy into key, which has recman_key_max bytes; a name of exactly that
  // length would leave no room for the terminator.
  if (std::strlen(file) >= recman_key_max) return fail("cannot open", file, recman_bad_file_name);
  if (checking) return check(file);

  // The same block goes to open and to the calls after it; it ties them to one file and its
  // current record.
  uint8_t pb[recman_pos_block_size] = {};
  uint8_t key[recman_key_max] = {};
  uint8_t buf[recman_record_max] = {};
  std::strcpy(reinterpret_cast<char *>(key), file);
  uint16_t len = 0;
  int st = recman_call(recman_open, pb, buf, &len, key, recman_mode_read_only);
  if (st) return fail("cannot open", file, st);
  // len works both ways: the room in buf before the call, the length returned after it.
  len = recman_spec_max;
  st = recman_call(recman_stat, pb, buf, &len, key, 0);
  if (st) return fail("cannot read the specification of", file, st);
  Spec spec = read_spec(buf, len);
  print_spec(file, spec);
  if (spec_only) return 0;
  // A file without keys can only be read physically, so this takes effect even when -k was given.
  if (!physical && spec.keys.empty()) physical = true;
  if (!physical && size_t(key_no) >= spec.keys.size()) {
    std::fprintf(stderr, "btrdump: %s has no key %ld\n", file, key_no);
    return 1;
  }

  uint16_t first = physical ? (backwards ? recman_step_last : recman_step_first)
                            : (backwards ? recman_get_last : recman_get_first);
  uint16_t next = physical ? (backwards ? recman_step_previous : recman_step_next)
                           : (backwards ? recman_get_previous : recman_get_next);
  if (physical)
    std::printf("\nrecords in physical order%s:\n", backwards ? ", backwards" : "");
  else
    std::printf("\nrecords by key %ld%s:\n", key_no, backwards ? ", backwards" : "");
  long shown = 0;
  // len is reset before each read because the call before left the record's length in it. The
  // limit is tested after a read, so when it ends the loop st is still 0.
  for (len = sizeof buf, st = recman_call(first, pb, buf, &len, key, int16_t(key_no)); st == 0 && shown != limit;
       len = sizeof buf, st = recman_call(next, pb, buf, &len, key, int16_t(key_no))) {
    uint8_t posbuf[4];
    uint16_t plen = 4;
    // The position gets its own buffer and length, because buf and len still hold the record that
    // is printed below.
    recman_call(recman_get_position, pb, posbuf, &plen, key, 0);
    if (physical)
      std::printf("position %" PRIu32 "\n", u32(posbuf));
    else
      std::printf("position %" PRIu32 "  key %s\n", u32(posbuf), show_key(spec.keys[size_t(key_no)], buf).c_str());
    dump(buf, len);
    shown++;
  }
  // End of file is the normal way out of the loop, and 0 means the limit was reached; other
  // statuses are errors, even after some records were printed.
  if (st != 0 && st != recman_end_of_file) return fail("cannot read", file, st);
  std::printf("%ld record%s\n", shown, shown == 1 ? "" : "s");
  return 0;
}
