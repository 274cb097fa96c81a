// The field-entry list of a screen body: find_accept walks it from the
// newest entry for REFRESH and RE-ENTER, reaching ACCEPT records that are
// still being built through the chain of records under construction.
#include "compiler/accept/accept.h"
#include "compiler/accept/accept_internal.h"
#include "compiler/display/display.h"
#include "compiler/driver/diagnostics.h"
#include "compiler/flow/do_statement.h"
#include "compiler/flow/flow.h"
#include "compiler/output/ops_area.h"

namespace kor {

namespace {

namespace L = optab;
namespace R = oprec;
namespace A = oprec::accept_record;
namespace CB = oprec::check_box_record;
namespace RG = oprec::radio_group_record;

// One entry as the walk sees it.
struct Entry {
  std::uint32_t field = 0, object = 0, previous = 0;
  std::uint16_t flags = 0;
  bool accept = false;
};

std::uint32_t at(std::uint32_t rec, L::Field f) { return L::get_raw(op_at(rec), f); }

bool read_accept(std::uint32_t op, Entry& e) {
  std::uint32_t rec = at(op, R::op_accept::record);
  std::uint32_t length = at(op, R::op_accept::length);
  const unsigned char *bytes = nullptr;
  if (rec) {
    bytes = op_at(rec);
  } else {
    for (AcceptBuild *b = accept_building; b; b = b->outer)
      if (b->op == op) {
        bytes = b->rec;
        length = static_cast<std::uint32_t>(b->length);
      }
  }
  if (!bytes) return false;
  e.accept = true;
  e.field = L::get_raw(bytes, A::field);
  e.object = length >= A::object.at + A::object.width ? L::get_raw(bytes, A::object) : 0;
  e.previous = L::get_raw(bytes, A::previous);
  e.flags = static_cast<std::uint16_t>(L::get_raw(bytes, A::entry_flags));
  return true;
}

// The entry of an operation: false when the walk must stop at it.
bool read_entry(std::uint32_t op, Entry& e) {
  switch (static_cast<int>(at(op, L::op::opcode))) {
    case R::ACCEPT:
      if (!read_accept(op, e)) fatal_str("Internal error in find_accept", "");
      return true;
    case R::CHECK_BOX: {
      std::uint32_t rec = at(op, R::op_check_box::record);
      if (!rec) fatal_str("Internal error in find_accept - check box", "");
      e.field = at(rec, CB::field);
      e.object = at(rec, CB::object);
      e.previous = at(rec, CB::previous);
      return true;
    }
    case R::RADIO_BUTTON: {
      std::uint32_t rec = at(op, R::op_radio_button::group);
      if (!rec) fatal_str("Internal error in find_accept - radio button", "");
      e.field = at(rec, RG::field);
      e.object = at(rec, RG::object);
      e.previous = at(rec, RG::previous);
      return true;
    }
    default:
      warning_str("Internal error in find_accept - unknown op", "");
      return false;
  }
}

bool passed_over(const Entry& e, bool refresh) {
  if (!e.accept) return false;
  std::uint16_t skip = refresh ? A::SUPPRESS : (A::SUPPRESS | A::READ_ONLY | A::DISPLAY_ONLY);
  return (e.flags & skip) != 0;
}

}  // namespace

std::uint32_t find_accept_from(std::uint32_t head, std::uint32_t field, std::uint32_t object,
                               bool refresh) {
  // A list runs back through earlier operations only; a link forward
  // would be a broken list.
  for (std::uint32_t op = head; op;) {
    Entry e;
    if (!read_entry(op, e)) return 0;
    if (!passed_over(e, refresh) && (!field || (e.field == field && e.object == object)))
      return op;
    if (e.previous >= op) return 0;
    op = e.previous;
  }
  return 0;
}

int display_as_accept(const unsigned char *element);

void reset_accept_state() {
  accept_state = AcceptState();
  accept_building = nullptr;
  if (!find_accept)
    find_accept = [](std::uint32_t field, std::uint32_t object, bool refresh) {
      return find_accept_from(flow_state.accept_chain, field, object, refresh);
    };
  if (!display_to_accept) display_to_accept = display_as_accept;
}

}  // namespace kor
