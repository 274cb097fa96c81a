// optdump sections: header, units, fields, objects, reports, text items
// and the operation chains of each unit.
#include "tools/optdump/dump.h"

#include <ctime>
#include <string>

#include "runtime/optab/op_layout.h"

namespace optdump {

namespace ot = kor::optab;

namespace {

// A text quoted for the listing, control characters as \xNN.
std::string quoted(std::string_view s) {
  // Quotes and backslashes are escaped by number too, so a quote in the text shows as \x22 and
  // can't be taken for the closing one. Bytes from 0x80 up are copied unchanged.
  std::string q = "\"";
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      q += buf;
    } else {
      q += static_cast<char>(c);
    }
  }
  return q + "\"";
}

// Offset 0 means that no text is set and shows as a dash, which keeps it apart from an empty text,
// shown as an offset and two quotes.
std::string text_at(const ot::Table& t, uint32_t off) {
  if (off == 0) return "-";
  return "@" + std::to_string(off) + " " + quoted(t.text(off));
}

const char *kind_name(int kind) {
  switch (kind) {
    case ot::proc::SCREEN: return "SCREEN";
    case ot::proc::MENU: return "MENU";
    case ot::proc::PROCEDURE: return "PROCEDURE";
    default: return "EXTERNAL";
  }
}

// A code not listed here becomes "op"; print_op shows the number beside the name, so such a line
// can still be told apart.
const char *op_name(int code) {
  switch (code) {
    case ot::op::COMPARE: return "compare";
    case ot::op::AND: return "and";
    case ot::op::OR: return "or";
    case ot::op::MUL: return "multiply";
    case ot::op::DIV: return "divide";
    case ot::op::ADD: return "add";
    case ot::op::SUB: return "subtract";
    case ot::op::REM: return "remainder";
    case ot::op::NEG: return "negate";
    case ot::op::FIELD: return "field";
    case ot::op::LITERAL: return "literal";
    case ot::op::ARG: return "argument";
    case ot::op::CALL_BUILTIN: return "function";
    case ot::op::ACCEPT: return "accept";
    case ot::op::DISPLAY: return "display";
    case ot::op::PRINT: return "print";
    case kor::oprec::CLEAR: return "clear";
    case kor::oprec::REFRESH: return "refresh";
    case ot::op::SECTION: return "section";
    case kor::oprec::BOX: return "box";
    case kor::oprec::MESSAGE: return "message";
    case kor::oprec::ABORT: return "abort";
    case kor::oprec::ACKNOWLEDGE: return "acknowledge";
    case ot::op::REPORT: return "report";
    case kor::oprec::PAGE: return "page";
    case kor::oprec::SKIP: return "skip";
    case kor::oprec::NEED: return "need";
    case ot::op::REPORT_FINISHED: return "finished";
    case kor::oprec::BOX_CHAR: return "box_char";
    case ot::op::DISPLAY_PICTURE: return "bitmap";
    case ot::op::GET: return "get";
    case ot::op::INSERT: return "insert";
    case ot::op::UPDATE: return "update";
    case ot::op::DELETE: return "delete";
    case ot::op::CALL: return "call";
    case ot::op::SELECT: return "select";
    case ot::op::STMT_HEADER: return "statement";
    case ot::op::TEXT: return "text";
    case ot::op::IF_THEN_ELSE: return "if_then_else";
    default: return "op";
  }
}

void print_op(std::FILE *out, const ot::Table& t, const ot::Rec& r) {
  int code = static_cast<int>(r.get(ot::op::opcode));
  // The size depends on the operation code and on whether the table has debug data, so it has to
  // be worked out before the bytes are printed.
  size_t size = ot::op::size_of(code, t.debug());
  std::fprintf(out, "    @%-6u %3d %-12s", r.offset(), code, op_name(code));
  // The part common to the operations, up to min_size, is left out of the hex bytes.
  for (size_t i = ot::op::min_size; i < size; ++i) std::fprintf(out, " %02X", r.bytes()[i]);
  if (code == ot::op::LITERAL) {
    uint32_t type = r.get(ot::op_literal::type);
    uint32_t value = r.get(ot::op_literal::value);
    // A literal whose type has none of the 0x7800 bits is a text, and the type is its length: type
    // 5 prints five bytes from the value's offset. A length of 0 asks for a record of one byte and
    // prints an empty text.
    if ((type & 0x7800) == 0 && t.rec(value, type ? type : 1))
      std::fprintf(out, "  %s",
                   quoted(std::string_view(reinterpret_cast<const char *>(t.ops() + value), type)).c_str());
  } else if (code == ot::op::TEXT) {
    std::fprintf(out, "  item %u", r.get(ot::op_text::item));
  }
  std::fprintf(out, "\n");
  dump_op_records(out, t, r);
}

void dump_chain(std::FILE *out, const ot::Table& t, const char *what, uint32_t first) {
  if (first == 0) return;
  std::fprintf(out, "  %s:\n", what);
  // Operations take at least min_size bytes, so a chain without a loop can't have more links than
  // this. If min_size were 12, a table of 1200 bytes would allow 101 steps, and the next one would
  // throw.
  uint64_t limit = t.ops_length() / ot::op::min_size + 1;
  for (uint32_t off = first; off; ) {
    if (limit-- == 0) throw ot::Error("chain runs in a circle");
    ot::Rec r = t.op(off);
    print_op(out, t, r);
    off = r.get(ot::op::next);
  }
}

}  // namespace

void dump_header(std::FILE *out, const ot::Table& t) {
  // The stamp is taken as seconds since 1970 and broken down in UTC, so the listing doesn't depend
  // on the time zone of the machine.
  time_t stamp = static_cast<time_t>(t.head(ot::header::stamp));
  char when[64] = "";
  std::tm tm{};
  gmtime_r(&stamp, &tm);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &tm);
  std::fprintf(out, "header\n");
  std::fprintf(out, "  stamp          %u (%s)\n", t.head(ot::header::stamp), when);
  std::fprintf(out, "  version        %u\n", t.head(ot::header::version));
  std::fprintf(out, "  flags          0x%04X\n", t.head(ot::header::flags));
  std::fprintf(out, "  ops length     %u\n", t.ops_length());
  std::fprintf(out, "  data length    %u\n", t.data_length());
  std::fprintf(out, "  counts         objects %u, fields %u, units %u, reports %u, text items %u, "
                    "library slots %u\n",
               t.head(ot::header::object_count), t.head(ot::header::field_count),
               t.head(ot::header::proc_count), t.head(ot::header::report_count),
               t.head(ot::header::text_item_count), t.head(ot::header::lib_slot_count));
  // The lines above print plain numbers from the header. Those from here on follow offsets into
  // the table, so they run inside guarded.
  guarded(out, [&] {
    std::string ident = text_at(t, t.head(ot::header::ident_text));
    // An identity that ends in a newline has it taken off after quoting: the last five characters
    // \x0A" are replaced by the quote alone, so "abc\x0A" prints as "abc". A backslash in the text
    // itself shows as \x5C, so it can't match by accident.
    if (!ident.empty() && ident.size() > 4 && ident.substr(ident.size() - 5) == "\\x0A\"")
      ident = ident.substr(0, ident.size() - 5) + "\"";
    std::fprintf(out, "  identity       %s\n", ident.c_str());
    std::fprintf(out, "  system name    %s\n", text_at(t, t.head(ot::header::system_name)).c_str());
    // The header holds the offset of the unit's record, not of its name, so the name takes a
    // second step; 0 means there is no initial unit.
    uint32_t initial = t.head(ot::header::initial_proc);
    if (initial)
      std::fprintf(out, "  initial unit   @%u %s\n", initial,
                   quoted(t.text(t.rec(initial, ot::proc::size).get(ot::proc::name))).c_str());
    else
      std::fprintf(out, "  initial unit   -\n");
    // A dictionary without a path gets no line at all, unlike the system name, which shows a dash.
    for (auto [f, label] : {std::pair{ot::header::dict1_path, "dictionary 1"},
                            std::pair{ot::header::dict2_path, "dictionary 2"},
                            std::pair{ot::header::dict3_path, "dictionary 3"}})
      if (t.head(f)) std::fprintf(out, "  %-14s %s\n", label, text_at(t, t.head(f)).c_str());
  });
}

void dump_units(std::FILE *out, const ot::Table& t) {
  std::fprintf(out, "units\n");
  guarded(out, [&] {
    t.walk(t.head(ot::header::first_proc), ot::proc::size, ot::proc::next, [&](const ot::Rec& p) {
      uint32_t flags = p.get(ot::proc::proc_flags);
      // The kind shares the flags word with other bits and is masked out for the name; the whole
      // word is printed as well.
      std::fprintf(out, "  @%-6u %-9s %s  unit %u  flags 0x%04X  review 0x%04X", p.offset(),
                   kind_name(flags & ot::proc::kind_mask), quoted(t.text(p.get(ot::proc::name))).c_str(),
                   p.get(ot::proc::unit_number), flags, p.get(ot::proc::review_flags));
      if (p.get(ot::proc::lib_routine)) std::fprintf(out, "  slot %u", p.get(ot::proc::lib_routine));
      std::fprintf(out, "\n");
      // Both lists have the same entry layout. The entries print as field offsets, to be looked up
      // by their "@" numbers in the fields section.
      for (auto [list, label] : {std::pair{ot::proc::params, "parameters"},
                                 std::pair{ot::proc::returning, "returning"}}) {
        if (!p.get(list)) continue;
        std::fprintf(out, "     %s:", label);
        t.walk(p.get(list), ot::param_entry::size, ot::param_entry::next,
               [&](const ot::Rec& e) { std::fprintf(out, " @%u", e.get(ot::param_entry::field)); });
        std::fprintf(out, "\n");
      }
    });
  });
}

// Serves the global list and the locals of a unit, which differ in where the list starts and how
// far it is indented.
static void dump_field_list(std::FILE *out, const ot::Table& t, uint32_t first, const char *indent) {
  t.walk(first, ot::field::size, ot::field::next, [&](const ot::Rec& f) {
    std::fprintf(out, "%s@%-6u %-20s type 0x%04X '%c' occurs %d size %u storage %u\n", indent,
                 f.offset(), quoted(t.text(f.get(ot::field::name))).c_str(), f.get(ot::field::type),
                 static_cast<int>(f.get(ot::field::letter)), f.s16(ot::field::occurs),
                 f.get(ot::field::elem_size), f.get(ot::field::storage));
  });
}

void dump_fields(std::FILE *out, const ot::Table& t) {
  std::fprintf(out, "fields\n");
  guarded(out, [&] { dump_field_list(out, t, t.head(ot::header::first_field), "  "); });
  // The locals have a guarded call of their own, apart from the one for the global list.
  guarded(out, [&] {
    t.walk(t.head(ot::header::first_proc), ot::proc::size, ot::proc::next, [&](const ot::Rec& p) {
      // Returns from the step for this unit alone; the walk goes on with the next one.
      if (!p.get(ot::proc::locals)) return;
      std::fprintf(out, "  local to %s (%u bytes):\n", quoted(t.text(p.get(ot::proc::name))).c_str(),
                   p.get(ot::proc::local_size));
      dump_field_list(out, t, p.get(ot::proc::locals), "    ");
    });
  });
}

void dump_objects(std::FILE *out, const ot::Table& t) {
  std::fprintf(out, "objects\n");
  guarded(out, [&] {
    t.walk(t.head(ot::header::first_object), ot::object::size, ot::object::next, [&](const ot::Rec& o) {
      // A type of 0 is shown as '?', since a zero character would otherwise go into the listing.
      int type = static_cast<int>(o.get(ot::object::file_type));
      std::fprintf(out, "  @%-6u %s  #%u  type '%c'  record %u  buffer %u  flags 0x%04X  file %s\n",
                   o.offset(), quoted(t.text(o.get(ot::object::name))).c_str(),
                   o.get(ot::object::number), type ? type : '?', o.get(ot::object::record_size),
                   o.get(ot::object::buffer), o.get(ot::object::flags),
                   text_at(t, o.get(ot::object::file_name)).c_str());
      // The entries of a record don't hold the names: they point to the field's own record and add
      // its position within the object's record.
      t.walk(o.get(ot::object::record), ot::record_field::size, ot::record_field::next_field,
             [&](const ot::Rec& rf) {
               ot::Rec f = t.rec(rf.get(ot::record_field::field), ot::field::size);
               std::fprintf(out, "     field %s at %u\n", quoted(t.text(f.get(ot::field::name))).c_str(),
                            rf.get(ot::record_field::offset));
             });
      // Keys and their fields are lists within lists. The inner walk adds the fields to the key's
      // line in list order, and the line ends after it.
      t.walk(o.get(ot::object::keys), ot::key::size, ot::key::next, [&](const ot::Rec& k) {
        std::fprintf(out, "     key %u flags 0x%04X:", k.get(ot::key::index), k.get(ot::key::flags));
        t.walk(k.get(ot::key::fields), ot::key_field::size, ot::key_field::next, [&](const ot::Rec& kf) {
          ot::Rec f = t.rec(kf.get(ot::key_field::field), ot::field::size);
          std::fprintf(out, " %s%s", quoted(t.text(f.get(ot::field::name))).c_str(),
                       kf.get(ot::key_field::descending) ? " desc" : "");
        });
        std::fprintf(out, "\n");
      });
    });
  });
}

void dump_reports(std::FILE *out, const ot::Table& t) {
  std::fprintf(out, "reports\n");
  guarded(out, [&] {
    t.walk(t.head(ot::header::first_report), ot::report::size, ot::report::next, [&](const ot::Rec& r) {
      std::fprintf(out, "  @%-6u #%u %s  flags 0x%04X\n", r.offset(), r.get(ot::report::number),
                   text_at(t, r.get(ot::report::name)).c_str(), r.get(ot::report::flags));
      // Gets the report's record alone, without the table.
      dump_report_fields(out, r);
    });
  });
}

void dump_text_items(std::FILE *out, const ot::Table& t) {
  std::fprintf(out, "text items\n");
  guarded(out, [&] {
    int count = static_cast<int>(t.head(ot::header::text_item_count));
    // Item numbers start at 1 and the count is not reached: a count of 5 lists items 1 to 4.
    for (int n = 1; n < count; ++n) {
      ot::Rec e = t.text_item(n);
      int kind = static_cast<int>(e.get(ot::text_item::kind));
      std::fprintf(out, "  %5d %c %3u %s\n", n, kind ? kind : '?', e.get(ot::text_item::length),
                   text_at(t, e.get(ot::text_item::text)).c_str());
    }
  });
}

void dump_chains(std::FILE *out, const ot::Table& t) {
  std::fprintf(out, "operations\n");
  guarded(out, [&] {
    t.walk(t.head(ot::header::first_proc), ot::proc::size, ot::proc::next, [&](const ot::Rec& p) {
      std::string name = std::string(t.text(p.get(ot::proc::name)));
      // The chains of one unit run in an inner guarded call, inside the one around the walk over
      // the units. An error thrown by dump_chain for a circular chain goes to the inner one first.
      guarded(out, [&] {
        // The chains are listed in the order before, detail, after, under headings such as "before
        // of" and the unit's name. A unit lacking one gets no heading for it, as dump_chain
        // returns at once on offset 0.
        for (auto [f, label] : {std::pair{ot::proc::before, "before"},
                                std::pair{ot::proc::detail, "detail"},
                                std::pair{ot::proc::after, "after"}})
          dump_chain(out, t, (std::string(label) + " of " + name).c_str(), p.get(f));
      });
    });
  });
}

}  // namespace optdump
