// optdump: the query records of SELECT statements and screen queries:
// the select record's flags and counts, its FROM entries (position,
// flags, index, join groups, fetch list), its query fields (flags, join
// ring, key ranges with their bounds), the GROUP BY and ORDER BY lists,
// the aggregates, and the BEFORE and AFTER sections of a SELECT.
#include <string>

#include "runtime/optab/layout.h"
#include "tools/optdump/dump.h"

namespace optdump {

namespace ot = kor::optab;

namespace {

// Gives the quoted name of a record, or a bare dash for offset 0. The quotes keep the two apart: a
// record whose name is a dash shows as "-" with its quotes. The name field holds a text offset, so
// t.text is needed to turn it into characters.
std::string name_of(const ot::Table& t, uint32_t rec, std::size_t size, ot::Field name) {
  if (!rec) return "-";
  return "\"" + std::string(t.text(t.rec(rec, static_cast<uint32_t>(size)).get(name))) + "\"";
}
std::string field_name(const ot::Table& t, uint32_t field) {
  return name_of(t, field, ot::field::size, ot::field::name);
}

// Shows where a bound's value comes from: a dash when there is none, "host" and a field name when
// the value is a QUERY_FIELD operation, and "literal" with the offset for any other operation.
void bound_line(std::FILE *out, const ot::Table& t, const ot::Rec& b) {
  uint32_t value = b.get(ot::bound::value);
  std::string shown = "-";
  if (value) {
    // The operation is opened at its minimum size first, which is enough to read the opcode. Only
    // once that proves to be QUERY_FIELD is it opened again at 15 bytes to get at the entry
    // operand.
    ot::Rec op = t.rec(value, ot::op::min_size);
    if (op.get(ot::op::opcode) == ot::op::QUERY_FIELD) {
      ot::Rec ref = t.rec(value, 15);
      uint32_t entry = ref.get(ot::op_query_field::entry);
      // The name is two steps away: the operand gives a query field record, and that record gives
      // the field whose name is printed.
      shown = "host " + field_name(t, t.rec(entry, ot::query_field::size).get(ot::query_field::field));
    } else {
      shown = "literal @" + std::to_string(value);
    }
  }
  std::fprintf(out, "          bound code 0x%04X %s\n", b.get(ot::bound::code), shown.c_str());
}

void range_list(std::FILE *out, const ot::Table& t, uint32_t first) {
  // Kept outside the callback and captured by reference, so the alternatives are numbered 1, 2, 3
  // along the chain.
  int n = 0;
  t.walk(first, ot::range_alt::size, ot::range_alt::next, [&](const ot::Rec& r) {
    std::fprintf(out, "        range %d @%u\n", ++n, r.offset());
    t.walk(r.get(ot::range_alt::bounds), ot::bound::size, ot::bound::next,
           [&](const ot::Rec& b) { bound_line(out, t, b); });
  });
}

// Prints a list on one line, so entries holding 40 and 52 under "order by" give "order by: @40
// @52". The early return keeps an empty list from leaving a bare heading.
void entry_list(std::FILE *out, const ot::Table& t, const char *what, uint32_t first) {
  if (!first) return;
  std::fprintf(out, "      %s:", what);
  // Nodes are 6 bytes: the link in bytes 0 to 2 and the offset to print in bytes 3 to 5.
  t.walk(first, 6, ot::Field{0, 3}, [&](const ot::Rec& l) {
    std::fprintf(out, " @%u", l.get(ot::Field{3, 3}));
  });
  std::fprintf(out, "\n");
}

}  // namespace

// Serves both the program's query list and the SELECT operations. The offset goes straight to
// t.rec, so 0 is not skipped here as it is in dump_access.
void dump_query(std::FILE *out, const ot::Table& t, uint32_t off) {
  namespace S = ot::select_rec;
  ot::Rec q = t.rec(off, S::size);
  // The temporary string for the member offset lives until the end of the whole fprintf call, so
  // its c_str() stays valid while it is printed.
  std::fprintf(out, "    query @%u flags 0x%04X fields %u aggregates %u objects %u member %s\n", off,
               q.get(S::flags), q.get(S::field_count), q.get(S::aggregate_count),
               q.get(S::from_count),
               q.get(S::next_member) ? ("@" + std::to_string(q.get(S::next_member))).c_str() : "-");
  std::fprintf(out, "      where %u having %u\n", q.get(S::where), q.get(S::having));
  t.walk(q.get(S::from), ot::from_entry::size, ot::from_entry::next, [&](const ot::Rec& f) {
    namespace F = ot::from_entry;
    std::fprintf(out, "      from @%u position %u object %s flags 0x%04X index %u group %u in %u\n",
                 f.offset(), f.get(F::position),
                 name_of(t, f.get(F::object), ot::object::size, ot::object::name).c_str(),
                 f.get(F::flags), f.get(F::index), f.get(F::group), f.get(F::enclosing_group));
    // A fetch node is 8 bytes: the link, then a field record offset at byte 3, then a two-byte
    // number at byte 6.
    t.walk(f.get(F::fetch), 8, ot::Field{0, 3}, [&](const ot::Rec& e) {
      std::fprintf(out, "        fetch %s %u\n", field_name(t, e.get(ot::Field{3, 3})).c_str(),
                   e.get(ot::Field{6, 2}));
    });
  });
  t.walk(q.get(S::fields), ot::query_field::size, ot::query_field::next, [&](const ot::Rec& e) {
    namespace Q = ot::query_field;
    // The join ring is shown as the offset stored in the entry and is not followed.
    std::fprintf(out, "      field @%u #%u %s flags 0x%04X from %u expr %u ring @%u ranges %u\n",
                 e.offset(), e.get(Q::number), field_name(t, e.get(Q::field)).c_str(),
                 e.get(Q::flags), e.get(Q::from), e.get(Q::expr), e.get(Q::join_ring),
                 e.get(Q::ranges));
    range_list(out, t, e.get(Q::ranges));
  });
  entry_list(out, t, "group by", q.get(S::group));
  entry_list(out, t, "order by", q.get(S::order));
  t.walk(q.get(S::aggregates), ot::aggregate::size, ot::aggregate::next, [&](const ot::Rec& a) {
    namespace A = ot::aggregate;
    std::fprintf(out, "      aggregate @%u #%u verb 0x%08X chain 0x%06X type 0x%04X argument %u distinct %u\n",
                 a.offset(), a.get(A::number), a.get(A::verb), a.get(A::section_prev), a.get(A::type),
                 a.get(A::argument), a.get(A::distinct));
  });
}

void dump_select_sections(std::FILE *out, const ot::Table& t, const char *what, uint32_t first) {
  t.walk(first, ot::select_section::size, ot::select_section::next, [&](const ot::Rec& s) {
    namespace SS = ot::select_section;
    std::fprintf(out, "    %s section @%u block %u aggregates %u\n", what, s.offset(),
                 s.get(SS::block), s.get(SS::aggregates));
    // Goes through entry_list, so a section without breaks gets no "breaks" line.
    entry_list(out, t, "breaks", s.get(SS::breaks));
  });
}

void dump_queries(std::FILE *out, const ot::Table& t) {
  std::fprintf(out, "queries\n");
  // The heading is printed outside the guard and so appears even if the first query is broken. The
  // guard surrounds the whole walk: an error in one query also ends the listing of those after it.
  guarded(out, [&] {
    t.walk(t.head(ot::header::first_select), ot::select_rec::size, ot::select_rec::next_query,
           [&](const ot::Rec& q) {
             // The owner is a text offset in the query itself, so it is passed to t.text directly
             // and not through name_of.
             std::fprintf(out, "  owner %s\n",
                          q.get(ot::select_rec::owner)
                              ? ("\"" + std::string(t.text(q.get(ot::select_rec::owner))) + "\"").c_str()
                              : "-");
             dump_query(out, t, q.offset());
           });
  });
}

}  // namespace optdump
