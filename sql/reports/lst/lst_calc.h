// korlst's stages of the calculations: report fields as operands, TOTAL
// and SUB_TOTAL references, field arguments by reference, no aggregates;
// and the evaluation of its chains over the current record buffer.
#pragma once
#include "runtime/base/values/stack.h"
#include "sql/reports/lst/lst_layout.h"

namespace kor::reports {

// Puts korlst's stages in place for the parse.
void install_lst_calc();
// The target of the SET being compiled (TOTAL and SUB_TOTAL references
// mark it), or null.
void set_calc_target(report_field *f);

// The record buffer that field operands and assignments use.
void set_calc_record(unsigned char *record);
unsigned char *calc_record();

// Runs a chain over the current record.
void run_lst_chain(const query_op *chain);

// The calculations of every kind-0 block, in order (after each record is
// read); of every kind-1 block (at each page heading and label).
void run_record_blocks();
void run_title_blocks();

}  // namespace kor::reports
