// Planning a query over a chain of n objects, each keyed on its own
// number and holding the number of the next, joined by WHERE equalities:
// the query model made in the static work area as the parser would, then
// plan_query.  The counter orders is the number of orders scored.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "sql/runner/run/bss.h"
#include "sql/runner/plan/planner.h"
#include "sql/runner/query/query_model.h"
#include "sql/runner/query/query_ops.h"

namespace {

using namespace kor::sql;

query_field *new_field(query_object *o, const std::string& name) {
  auto *f = bss_new<query_field>();
  f->f_name = save_query_name(name.c_str());
  f->f_object = o;
  f->f_join = f;
  f->f_occurs = 1;
  f->f_size = 4;
  f->f_fldobj = o->o_fields ? o->o_fields : not_in_object();
  o->o_fields = f;
  return f;
}

query_op *add_op(query_op **&tail, uint8_t opcode, uint16_t operand, const void *second = nullptr) {
  auto *op = bss_new<query_op>();
  op->q_opcode = opcode;
  op->q_operand = operand;
  op->q_second = op_word(second);
  *tail = op;
  tail = &op->q_next;
  return op;
}

// The chain's query: objects o0..o(n-1), o(i).next = o(i+1).key.
query_header *chain_query(int n) {
  reset_query_model();
  bss_reset();
  query_header *h = new_query_header(nullptr);
  h->h_flags |= H_SELECT;
  std::vector<query_field *> keys, nexts;
  query_object **objects = &h->h_objects;
  for (int i = 0; i < n; ++i) {
    auto *o = bss_new<query_object>();
    o->o_name = save_query_name(("o" + std::to_string(i)).c_str());
    o->o_from_pos = int16_t(i + 1);
    o->o_records = 999;
    o->o_keylen = -1;
    o->o_type = 'I';
    nexts.push_back(new_field(o, "next" + std::to_string(i)));
    keys.push_back(new_field(o, "key" + std::to_string(i)));
    auto *x = bss_new<query_index>();
    x->qi_number = 1;
    x->qi_unique = 1;
    x->qi_parts = bss_new<key_part>();
    x->qi_parts->kp_field = keys.back();
    o->o_indexes = x;
    *objects = o;
    objects = &o->o_next;
  }
  h->h_nobjects = int16_t(n);
  query_op **tail = &h->h_where;
  for (int i = 0; i + 1 < n; ++i) {
    add_op(tail, QOP_FIELD, 0, nexts[std::size_t(i)]);
    add_op(tail, QOP_FIELD, 0, keys[std::size_t(i + 1)]);
    add_op(tail, QOP_COMPARE, 0x1000);
    if (i > 0) add_op(tail, QOP_AND, 0);
  }
  return h;
}

void BM_PlanChain(benchmark::State& state) {
  const int n = int(state.range(0));
  long scored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    current_header = chain_query(n);
    state.ResumeTiming();
    plan_query();
    scored = plan_outcome(current_header).scored;
  }
  state.counters["orders"] = double(scored);
}
BENCHMARK(BM_PlanChain)->Arg(6)->Arg(9)->Arg(12)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
