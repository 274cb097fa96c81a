// What a listing prints per record and at its breaks: detail lines with
// page breaks on change, unique values and report links, the break test
// with its WITHIN ranges, subtotals, totals and labels.
#pragma once

namespace kor::reports {

// Every level's running value reset and its range from the record.
void reset_subtotals(const unsigned char *record);
// The levels tested in order until one breaks between the records; its
// subtotals and the later levels' are printed and reset.
void test_breaks(const unsigned char *current, const unsigned char *previous);
// The record's values added to the totals and subtotals.
void accumulate(const unsigned char *record);
// The detail line of shown; current and previous decide page breaks and
// unique columns (none on the first line).
void detail_line(const unsigned char *shown, const unsigned char *current,
                 const unsigned char *previous, bool first);
// Whether the records differ on the UNIQUE RECORD fields.
bool unique_record_changed(const unsigned char *current, const unsigned char *previous);
// The subtotals of the level from and every later one, reset.
void print_subtotals(int from);
void print_totals();
void flush_labels();

}  // namespace kor::reports
