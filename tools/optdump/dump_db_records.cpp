// optdump: the records of the database statements and EXTRACT, field by
// field: access descriptors with their key values and field lists, open
// descriptors, serial blocks, name lists, extract blocks and sections,
// and the command records of COMMAND, CALL and QUERY.
#include "runtime/optab/op_layout.h"
#include "tools/optdump/dump.h"
#include "tools/optdump/record_fields.h"

namespace optdump {

namespace ot = kor::optab;
namespace rc = kor::oprec;

namespace {

namespace A = ot::access_desc;
// The "fields" and "key-values" rows give only the offset at which each list starts; dump_access
// walks both lists and prints their entries below this line.
const Named kAccess[] = {
    {"object", A::object, Show::offset},   {"keys", A::key_count, Show::number},
    {"index", A::index, Show::number},     {"mode", A::mode, Show::flags},
    {"fields", A::fields, Show::offset},   {"key-values", A::key_values, Show::offset},
};
const Named kOpen[] = {{"object", ot::open_desc::object, Show::offset},
                       {"file", ot::open_desc::file_name, Show::offset},
                       {"flags", ot::open_desc::flags, Show::flags}};
const Named kSerial[] = {{"field", ot::serial_block::field, Show::offset},
                         {"subscript", ot::serial_block::subscript, Show::offset},
                         {"access", ot::serial_block::access, Show::offset}};
namespace XB = ot::extract_block;
// Of these offsets, extract() follows access, before and after. The where, finish and detail
// values are shown as they stand, and nothing is printed for what they point to.
const Named kExtract[] = {
    {"access", XB::access, Show::offset}, {"where", XB::where, Show::offset},
    {"finish", XB::finish, Show::offset}, {"detail", XB::detail, Show::offset},
    {"before", XB::before, Show::offset}, {"after", XB::after, Show::offset},
};
const Named kSection[] = {{"breaks", ot::extract_section::breaks, Show::offset},
                          {"body", ot::extract_section::body, Show::offset}};
const Named kName[] = {{"item", ot::name_list::item, Show::offset}};
const Named kValue[] = {{"value", ot::expr_list::item, Show::offset}};
const Named kField[] = {{"field", ot::field_list::field, Show::offset},
                        {"flags", ot::field_list::flags, Show::flags}};
namespace CR = ot::command_record;
const Named kCommand[] = {
    {"flags", CR::flags, Show::flags},       {"name", CR::name, Show::offset},
    {"args", CR::args, Show::offset},        {"home", CR::home, Show::offset},
    {"returning", CR::returning, Show::offset}, {"max-params", CR::max_params, Show::operand},
};

// Prints one line for each node of a name list. The break lists of extract sections and the lists
// of BEGIN_TRANS, AUDIT and INITIALISE all come through here, so a change to the line shows in
// each of them.
void names(std::FILE *out, const ot::Table& t, uint32_t first) {
  t.walk(first, ot::name_list::size, ot::name_list::next, [&](const ot::Rec& n) { fields(out, "name", n, kName); });
}

void access(std::FILE *out, const ot::Table& t, uint32_t off) { dump_access(out, t, off); }

// An offset of 0 means no block and prints nothing. Otherwise the block's own line comes first,
// then its access descriptor, then its sections.
void extract(std::FILE *out, const ot::Table& t, uint32_t off) {
  if (!off) return;
  ot::Rec b = t.rec(off, XB::size);
  fields(out, "extract", b, kExtract);
  access(out, t, b.get(XB::access));
  // One walk serves both lists, before first. The label is chosen by comparing the list's position
  // in the block with that of XB::before, so the two fields must stay at different positions.
  for (ot::Field list : {XB::before, XB::after})
    t.walk(b.get(list), ot::extract_section::size, ot::extract_section::next, [&](const ot::Rec& s) {
      fields(out, list.at == XB::before.at ? "before" : "after", s, kSection);
      names(out, t, s.get(ot::extract_section::breaks));
    });
}

}  // namespace

// The test for 0 comes ahead of t.rec, so callers here and in the ACCEPT code can pass an operand
// on without a check of their own.
void dump_access(std::FILE *out, const ot::Table& t, uint32_t off) {
  if (!off) return;
  ot::Rec a = t.rec(off, A::size);
  fields(out, "access", a, kAccess);
  // The walk follows the links and does not consult key_count: a descriptor with a count of 3 but
  // two linked values gives two key lines.
  t.walk(a.get(A::key_values), ot::expr_list::size, ot::expr_list::next,
         [&](const ot::Rec& v) { fields(out, "key", v, kValue); });
  t.walk(a.get(A::fields), ot::field_list::size, ot::field_list::next,
         [&](const ot::Rec& f) { fields(out, "field", f, kField); });
}

// dump_op_records sends here the opcodes it has no case for, so an operation unknown to both
// switches reaches the default and adds no lines.
void dump_db_records(std::FILE *out, const ot::Table& t, const ot::Rec& op) {
  switch (static_cast<int>(op.get(ot::op::opcode))) {
    case rc::OPEN:
      if (uint32_t d = op.get(rc::op_open::open)) fields(out, "open", t.rec(d, ot::open_desc::size), kOpen);
      break;
    case rc::POSITION: case rc::GET: access(out, t, op.get(rc::op_access::access)); break;
    case rc::SERIAL:
      if (uint32_t s = op.get(rc::op_serial::block)) {
        ot::Rec b = t.rec(s, ot::serial_block::size);
        fields(out, "serial", b, kSerial);
        access(out, t, b.get(ot::serial_block::access));
      }
      break;
    case rc::EXTRACT: extract(out, t, op.get(rc::op_extract::block)); break;
    case rc::BEGIN_TRANS: names(out, t, op.get(rc::op_begin::objects)); break;
    case rc::AUDIT: names(out, t, op.get(rc::op_audit::objects)); break;
    case rc::INITIALISE: names(out, t, op.get(rc::op_initialise::leaving)); break;
    case rc::COMMAND: case rc::CALL: case rc::QUERY:
      // The three statements keep their record offset in the same operand, so one case and one
      // field table serve them.
      if (uint32_t c = op.get(rc::op_first)) fields(out, "command", t.rec(c, CR::size), kCommand);
      break;
    default: break;
  }
}

}  // namespace optdump
