// korrpt's calculations: the operand stages the compile uses (fields
// with subscript expressions, field arguments, aggregates through
// put_aggr), the evaluator of its chains over the current record, the
// aggregates fed with every record, and the built-ins with LINE-NO and
// PAGE-NO.
#pragma once
#include <string>

#include "sql/reports/calc/calc.h"
#include "sql/reports/rpt/rpt_spec.h"

namespace kor::reports {

void install_rpt_calc();

// The record buffers: the current one and the one before it.
void set_rpt_records(unsigned char *current, unsigned char *previous);

// Runs a group's chain over the current record.
void run_group(const command_group &g);

// Feeds every aggregate of the list with the current record; resets it.
void feed_aggregates(rpt_aggregate *list);
void reset_aggregates(rpt_aggregate *list);

// A field of the current record edited as it prints.
std::string edited_field(const spec_field *f);

}  // namespace kor::reports
