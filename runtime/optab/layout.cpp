// Checked reads of an operations table and the verifier that the loader
// runs before a program's first statement.
#include "runtime/optab/layout.h"

#include <cstring>
#include <vector>

namespace kor::optab {

// Reports the first failure only. The size test must come first, because the mark and length reads
// below rely on 95 bytes being there. The version is not looked at here.
HeaderState check_header(const unsigned char *p, size_t n) {
  if (n < header::size) return HeaderState::short_header;
  if (std::memcmp(p + header::mark_at, header::mark, sizeof header::mark) != 0)
    return HeaderState::bad_mark;
  // A length of exactly 95 would mean a header with no operations behind it, and is refused too.
  if (get_raw(p, header::ops_length) <= header::size) return HeaderState::bad_length;
  return HeaderState::ok;
}

// Reads in two steps, since the size depends on the opcode. The 4-byte frame is checked first to
// reach byte 3, then the full size: opcode 13 takes 7 bytes, or 12 in a debug table. An operation
// whose frame fits but whose operands run past block 1 throws at the second step. Offset 0 gives
// an empty Rec.
Rec Table::op(uint32_t off) const {
  Rec frame = rec(off, optab::op::min_size);
  if (!frame) return frame;
  int code = static_cast<int>(frame.get(optab::op::opcode));
  return rec(off, static_cast<uint32_t>(optab::op::size_of(code, debug())));
}

std::string_view Table::text(uint32_t off) const {
  if (off == 0) return {};
  if (off < header::size || off >= ops_len_)
    throw Error("text at offset " + std::to_string(off) + " outside the operations area");
  // The search is bounded by what is left of block 1, so an unterminated text throws instead of
  // being read past the end. The view returned points into the table and lasts only as long as its
  // bytes.
  const void *end = std::memchr(ops_ + off, 0, ops_len_ - off);
  if (!end) throw Error("text at offset " + std::to_string(off) + " has no end");
  return std::string_view(reinterpret_cast<const char *>(ops_ + off),
                          static_cast<const unsigned char *>(end) - (ops_ + off));
}

std::string Table::name(uint32_t off) const {
  return std::string(text(off).substr(0, field::max_name));
}

Rec Table::text_item(int n) const {
  int count = static_cast<int>(head(header::text_item_count));
  // The count includes the unused item 0, so a count of 5 allows items 1 to 4.
  if (n < 1 || n >= count)
    throw Error("text item " + std::to_string(n) + " beyond the count " + std::to_string(count));
  return rec(head(header::text_items) + static_cast<uint32_t>(n) * text_item::size,
             text_item::size);
}

// ---------------------------------------------------------------------------
// The verifier: each check throws Error with the fault it found.

namespace {

std::string at(const std::string& what, uint32_t off) {
  return what + " at offset " + std::to_string(off);
}

// Numbers that a list hands out once each, below a count of the header
// (screen, object and report numbers index run-time areas).
class Numbering {
 public:
  Numbering(const char *what, uint32_t count) : what_(what), count_(count), seen_(count) {}
  void take(uint32_t n, const Rec& r) {
    // Must precede the look at seen_, whose index is unchecked. Numbers run from 0 to count - 1;
    // gaps are allowed, repeats are not.
    if (n >= count_)
      throw Error(at(std::string(what_) + " number " + std::to_string(n) + " beyond the count " +
                         std::to_string(count_) + " in the record",
                     r.offset()));
    if (seen_[n]) throw Error(at(std::string(what_) + " number used twice in the record", r.offset()));
    seen_[n] = true;
  }

 private:
  const char *what_;
  uint32_t count_;
  std::vector<bool> seen_;
};

void check_text_items(const Table& t) {
  uint32_t count = t.head(header::text_item_count);
  if (count == 0) return;
  // Checks the table's whole extent. Its result is dropped, as are those of the text calls below:
  // they are made for the errors they throw.
  t.rec(t.head(header::text_items), count * static_cast<uint32_t>(text_item::size));
  for (uint32_t n = 1; n < count; ++n) t.text(t.text_item(static_cast<int>(n)).get(text_item::text));
}

// One field list (program or unit-local): names, occurrences and storage
// that fits its area.
void check_fields(const Table& t, uint32_t first, uint64_t area, const char *area_name) {
  t.walk(first, field::size, field::next, [&](const Rec& f) {
    t.name(f.get(field::name));
    // Read as signed, so a stored 32768 or more comes out negative and is refused with 0.
    int occurs = f.s16(field::occurs);
    if (occurs < 1) throw Error(at("field with occurrences below 1", f.offset()));
    uint32_t storage = f.get(field::storage);
    uint64_t len = uint64_t(f.get(field::elem_size)) * uint32_t(occurs);
    // Storage 0 means none was given and is not checked. Otherwise a field at 100 with 5 elements
    // of 10 bytes needs an area of at least 150.
    if (storage != 0 && storage + len > area)
      throw Error(std::string("storage beyond ") + area_name + " in the field at offset " +
                  std::to_string(f.offset()));
  });
}

void check_procs(const Table& t) {
  uint32_t count = t.head(header::proc_count);
  uint32_t slots = t.version() >= header::lib_slots_version ? t.head(header::lib_slot_count) : 0;
  uint32_t initial = t.head(header::initial_proc);
  // An initial offset of 0 names no unit and passes; any other must turn up in the walk below, as
  // lying inside block 1 is not enough.
  bool initial_seen = initial == 0;
  Numbering screens("screen", count);
  t.walk(t.head(header::first_proc), proc::size, proc::next, [&](const Rec& p) {
    t.name(p.get(proc::name));
    screens.take(p.get(proc::unit_number), p);
    // Slots count from 1 and 0 means none, so a slot equal to the count is still valid.
    uint32_t slot = p.get(proc::lib_routine);
    if (t.version() >= header::lib_slots_version && slot > slots)
      throw Error(at("library routine slot beyond the count in the unit", p.offset()));
    if (p.get(proc::library)) t.text(t.rec(p.get(proc::library), link_entry::size).get(link_entry::name));
    // The empty callback is enough: walk itself checks each record's bounds and throws on a
    // circle.
    t.walk(p.get(proc::params), param_entry::size, param_entry::next, [](const Rec&) {});
    t.walk(p.get(proc::returning), param_entry::size, param_entry::next, [](const Rec&) {});
    check_fields(t, p.get(proc::locals), p.get(proc::local_size), "the unit's local storage");
    if (p.offset() == initial) initial_seen = true;
  });
  if (!initial_seen) throw Error(at("initial unit not among the units", initial));
}

void check_keys(const Table& t, const Rec& obj) {
  t.walk(obj.get(object::keys), key::size, key::next, [&](const Rec& k) {
    t.walk(k.get(key::fields), key_field::size, key_field::next,
           [&](const Rec& kf) { t.rec(kf.get(key_field::field), field::size); });
  });
}

void check_objects(const Table& t) {
  Numbering objects("object", t.head(header::object_count));
  t.walk(t.head(header::first_object), object::size, object::next, [&](const Rec& o) {
    t.name(o.get(object::name));
    t.text(o.get(object::file_name));
    objects.take(o.get(object::number), o);
    uint32_t size = o.get(object::record_size);
    if (size < 1 || size > uint32_t(object::max_record))
      throw Error(at("record size outside 1..4096 in the object", o.offset()));
    if (!t.data_fits(o.get(object::buffer), size))
      throw Error(at("record buffer beyond the data area in the object", o.offset()));
    t.walk(o.get(object::record), record_field::size, record_field::next_field, [&](const Rec& rf) {
      // A field offset of 0 gives an empty Rec, and the first get on it throws.
      Rec f = t.rec(rf.get(record_field::field), field::size);
      uint64_t len = uint64_t(f.get(field::elem_size)) * uint16_t(f.s16(field::occurs));
      // In a 100-byte record, a field at 90 with 3 elements of 4 bytes would end at 102 and is
      // refused.
      if (rf.get(record_field::offset) + len > size)
        throw Error(at("field beyond the record in the object", o.offset()));
    });
    check_keys(t, o);
  });
}

void check_reports(const Table& t) {
  Numbering reports("report", t.head(header::report_count));
  t.walk(t.head(header::first_report), report::size, report::next, [&](const Rec& r) {
    t.text(r.get(report::name));
    reports.take(r.get(report::number), r);
  });
}

void check_exports(const Table& t) {
  // Requires the unit's record to lie inside block 1, not that it is on the unit list.
  t.walk(t.head(header::export_list), export_entry::size, export_entry::next,
         [&](const Rec& e) { t.rec(e.get(export_entry::proc), proc::size); });
}

// The texts the header names.
void check_header_texts(const Table& t) {
  for (Field f : {header::ident_text, header::system_name, header::dict1_path, header::dict2_path,
                  header::dict3_path, header::dict1_version, header::dict2_version,
                  header::dict3_version})
    t.text(t.head(f));
}

}  // namespace

std::string verify(const Table& t) {
  try {
    // Must come first, because head() reads the header without a bounds check.
    if (!t.data_fits(0, 0) || t.ops_length() < header::size) return "operations area too short";
    check_header_texts(t);
    check_text_items(t);
    check_fields(t, t.head(header::first_field), t.data_length(), "the data area");
    check_procs(t);
    check_objects(t);
    check_reports(t);
    check_exports(t);
    return "";
  } catch (const Error& e) {
    // The first fault ends the run, so the order of the calls above decides which one is reported.
    // Exceptions other than Error pass through to the caller.
    return e.what();
  }
}

}  // namespace kor::optab
