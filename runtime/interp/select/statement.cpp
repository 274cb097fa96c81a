// The SELECT statement: the query read row by row, each row copied into
// the program and run through the DETAIL block, with BEFORE blocks when
// break fields change and AFTER blocks (with their group's aggregates)
// before they do and after the last row.
#include <cstring>
#include <vector>

#include "runtime/base/services/screen_statements.h"
#include "runtime/data/objects/objects.h"
#include "runtime/interp/exec/exec_internal.h"
#include "runtime/interp/exec/execute.h"
#include "runtime/interp/exec/field_address.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/select/read_internal.h"

namespace kor {

namespace ot = optab;

namespace {

struct BreakField {
  uint32_t entry = 0;
  std::vector<unsigned char> saved;
  bool changed = true;
};

void collect_break_fields(std::vector<BreakField>& list, uint32_t groups) {
  table().walk(groups, ot::select_section::size, ot::select_section::next, [&](const ot::Rec& g) {
    table().walk(g.get(ot::select_section::breaks), ot::expr_list::size, ot::expr_list::next,
                 [&](const ot::Rec& b) {
                   uint32_t entry = b.get(ot::expr_list::item);
                   for (const BreakField& f : list)
                     if (f.entry == entry) return;
                   BreakField& f = list.emplace_back();
                   f.entry = entry;
                   f.saved.assign(field_info(entry_rec(entry).get(ot::query_field::field)).elem_size, 0);
                 });
  });
}

bool group_changed(const std::vector<BreakField>& list, const ot::Rec& g) {
  bool changed = false;
  table().walk(g.get(ot::select_section::breaks), ot::expr_list::size, ot::expr_list::next,
               [&](const ot::Rec& b) {
                 for (const BreakField& f : list)
                   if (f.entry == b.get(ot::expr_list::item)) changed = changed || f.changed;
               });
  return changed;
}

// Whether the chain holds nothing but NOP operations, which run no
// statement (nor the signal check): running it changes nothing.  A chain
// that cannot be walked is left to the run to report.
bool only_nops(uint32_t chain) {
  const ot::Table& t = table();
  uint64_t limit = t.ops_length() / ot::op::min_size + 1;
  try {
    for (uint32_t at = chain; at; at = t.rec(at, ot::op::min_size).get(ot::op::next)) {
      if (limit-- == 0 || t.rec(at, ot::op::min_size).get(ot::op::opcode) != uint32_t(oprec::NOP))
        return false;
    }
  } catch (const ot::Error&) {
    return false;
  }
  return true;
}

// A block of the statement, its bytes found once; a block of NOPs alone
// (the statement's rows need nothing of it) is not run.
struct Block {
  op_bytes proc = nullptr, bytes = nullptr;
  explicit Block(uint32_t block)
      : proc(block ? exec::proc_bytes() : nullptr),
        bytes(block && !only_nops(block) ? exec::bytes_at(block, ot::op::min_size) : nullptr) {}
  int32_t run() const { return bytes ? screen_statements().run_screen_block(proc, bytes, 0) : 0; }
};

int32_t run_block(uint32_t block) { return Block(block).run(); }

int32_t run_break_groups(SelQuery& q, uint32_t groups, const std::vector<BreakField>& list, bool all) {
  int32_t result = 0;
  for (uint32_t g = groups; g && result == 0;) {
    ot::Rec r = table().rec(g, ot::select_section::size);
    // A group's totals start again once its block has seen them; a group
    // whose fields did not change keeps counting.
    if (all || group_changed(list, r)) {
      result = run_block(r.get(ot::select_section::block));
      if (uint32_t first = r.get(ot::select_section::aggregates)) reset_aggregates(q, first, 0);
    }
    g = r.get(ot::select_section::next);
  }
  return result;
}

void mark_objects(SelQuery& q, bool lost) {
  for (FromNode *n = q.from; n; n = n->next) {
    ObjectInfo& info = object_info(n->object);
    if (lost) info.obj_flags |= of_lost;
    else info.obj_flags &= ~of_lost;
  }
}

bool ends_loop(int32_t result) {
  return result == -1 || (result != 0 && opcode_at(uint32_t(result)) != oprec::CONTINUE);
}

// The program's value of a break field, its element size.
void save_break_value(SelQuery& q, BreakField& f) {
  FieldNode *node = entry_node(q, f.entry);
  uint32_t field = entry_rec(f.entry).get(ot::query_field::field);
  uint32_t object = node && node->owner ? node->owner->object : 0;
  std::memcpy(f.saved.data(), field_address(field, 0, object), f.saved.size());
}

int32_t run_rows(SelQuery& q, std::vector<BreakField>& breaks, uint32_t detail, uint32_t before,
                 uint32_t after) {
  bool first = true;
  int32_t result = 0;
  const Block detail_block(detail);
  while (sel_get(&q, sel_next) == 0) {
    if (!first) for (BreakField& f : breaks) f.changed = break_changed(q, f.entry, f.saved.data());
    if (!first && after) {
      mark_objects(q, true);
      result = run_break_groups(q, after, breaks, false);
      if (ends_loop(result)) return result;
      mark_objects(q, false);
    }
    sel_unload_row(&q);
    if (after)
      table().walk(after, ot::select_section::size, ot::select_section::next, [&](const ot::Rec& g) {
        if (uint32_t a = g.get(ot::select_section::aggregates)) accumulate_group_aggregates(q, a);
      });
    result = before ? run_break_groups(q, before, breaks, first) : 0;
    if (ends_loop(result)) return result;
    bool skip = result != 0;
    for (BreakField& f : breaks)
      if (f.changed) {
        f.changed = false;
        save_break_value(q, f);
      }
    first = false;
    if (!skip) {
      result = detail_block.run();
      if (ends_loop(result)) return result;
    }
  }
  int status = iserrno;
  if (status != 110) {
    uint32_t object = q.from ? q.from->object : 0;
    sel_close(&q);
    io_error_report("GET NEXT (SELECT)", object, status, 0);
  }
  if (first) return 0;
  mark_objects(q, true);
  for (BreakField& f : breaks) f.changed = true;
  return run_break_groups(q, after, breaks, true);
}

}  // namespace

int32_t select_statement(uint32_t select, uint32_t detail, uint32_t before, uint32_t after) {
  SelQuery *q = sel_open(select, nullptr, false);
  if (!q) return 0;
  std::vector<BreakField> breaks;
  collect_break_fields(breaks, before);
  collect_break_fields(breaks, after);
  int32_t result = run_rows(*q, breaks, detail, before, after);
  sel_close(q);
  if (result > 0) {
    int code = opcode_at(uint32_t(result));
    if (code == oprec::BREAK || code == oprec::CONTINUE) result = 0;
  }
  return result;
}

}  // namespace kor
