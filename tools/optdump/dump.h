// optdump: the sections of a readable listing of an operations table.
#pragma once
#include <cstdio>

#include "runtime/optab/layout.h"

namespace optdump {

// Each prints its section; a broken record ends the section with a line
// naming the fault (the other sections still print).
void dump_header(std::FILE *out, const kor::optab::Table& t);
void dump_units(std::FILE *out, const kor::optab::Table& t);
void dump_fields(std::FILE *out, const kor::optab::Table& t);
void dump_objects(std::FILE *out, const kor::optab::Table& t);
void dump_reports(std::FILE *out, const kor::optab::Table& t);
void dump_text_items(std::FILE *out, const kor::optab::Table& t);
void dump_chains(std::FILE *out, const kor::optab::Table& t);

// Lines below an operation for the records its operands name (screen and
// report statements), and the fields of a report record.
void dump_op_records(std::FILE *out, const kor::optab::Table& t, const kor::optab::Rec& op);
// The records of the database statements and EXTRACT.
void dump_db_records(std::FILE *out, const kor::optab::Table& t, const kor::optab::Rec& op);
// An access_desc with its key values and field list (0: nothing).
void dump_access(std::FILE *out, const kor::optab::Table& t, uint32_t access);
// The records of ACCEPT, CHECK-BOX, RADIO-BUTTON, CONFIRM and OPTION.
void dump_entry_records(std::FILE *out, const kor::optab::Table& t, const kor::optab::Rec& op);
void dump_report_fields(std::FILE *out, const kor::optab::Rec& report);

// The program's query list; one query record with what hangs from it; the
// BEFORE or AFTER sections of a SELECT operation.
void dump_queries(std::FILE *out, const kor::optab::Table& t);
void dump_query(std::FILE *out, const kor::optab::Table& t, uint32_t query);
void dump_select_sections(std::FILE *out, const kor::optab::Table& t, const char *what,
                          uint32_t first);

// A section ends at a broken record with a line saying so.
template <class Fn>
void guarded(std::FILE *out, Fn fn) {
  try {
    fn();
  } catch (const kor::optab::Error& e) {
    std::fprintf(out, "  ** broken: %s\n", e.what());
  }
}

}  // namespace optdump
