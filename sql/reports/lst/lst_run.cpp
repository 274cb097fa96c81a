// The record loop of a listing.
#include "sql/reports/lst/lst_run.h"

#include <cstring>
#include <vector>

#include "runtime/base/os/signals.h"
#include "runtime/base/values/compare.h"
#include "runtime/base/values/storage.h"
#include "sql/reports/lst/lst_calc.h"
#include "sql/reports/lst/lst_output.h"
#include "sql/reports/lst/lst_print.h"
#include "sql/reports/lst/lst_state.h"
#include "sql/runner/rows/external_sort.h"

namespace kor::reports {

namespace {

// Drives a listing from the opened output to its close, one record at a time through two buffers
// that swap roles, so the record before stays at hand for the break test. With sorting on, a first
// pass sorts the records by their keys and the reader then delivers them in that order. With
// unique records the printing runs one record behind, and the last record is printed after the
// loop.
LstLayout &layout() { return lst_layout(); }

// The sort keys' bytes one after another.
std::vector<sql::sort_key_span> key_spans() {
  std::vector<sql::sort_key_span> spans;
  for (const report_field *f : layout().sort_fields) spans.push_back({f->rf_offset, f->rf_size});
  return spans;
}

// The keys are packed without gaps, so both pointers advance by the field's size: with sizes 4 and
// 10 the second field is compared at offset 4.
int compare_keys(const unsigned char *a, const unsigned char *b) {
  for (const report_field *f : layout().sort_fields) {
    int c;
    if (tw_numeric(f->rf_type)) {
      double x = 0, y = 0;
      fld_to_dbl(a, f->rf_type, &x);
      fld_to_dbl(b, f->rf_type, &y);
      c = val_cmp(&x, &y, TW_COMPUTED, TW_COMPUTED);
    } else {
      c = val_cmp(a, b, f->rf_type, f->rf_type);
    }
    if (c) return (f->rf_flags & RF_DESC) ? -c : c;
    a += f->rf_size;
    b += f->rf_size;
  }
  return 0;
}

// The record numbers sorted by the SORT fields; the records are then read
// in that order.
void sort_records(sql::ExtractionReader &reader, unsigned char *buffer) {
  std::vector<sql::sort_key_span> spans = key_spans();
  int key_size = 0;
  bool needs_work = false;
  for (const report_field *f : layout().sort_fields) {
    key_size += f->rf_size;
    needs_work = needs_work || (f->rf_flags & RF_WORK);
  }
  set_calc_record(buffer);
  auto fetch = [&](int32_t n, unsigned char *key) {
    int got = reader.sort_key(n, buffer, key, spans);
    // A work field has its value only after the record's blocks have run, so the key is then built
    // again from the buffer.
    if (got > 0 && needs_work) {
      run_record_blocks();
      int at = 0;
      for (const sql::sort_key_span &s : spans) {
        std::memcpy(key + at, buffer + s.offset, static_cast<std::size_t>(s.size));
        at += s.size;
      }
    }
    return got;
  };
  sql::sort_records(key_size, reader.header().xh_records, fetch, compare_keys);
  reader.set_sorted(true);
}

}  // namespace

void run_listing(const std::string &title) {
  LstRun &r = lst_run();
  LstLayout &l = layout();
  LstOutput &out = lst_output();
  out.open(title);
  std::size_t size = static_cast<std::size_t>(l.full_length);
  std::vector<unsigned char> buffers[2] = {std::vector<unsigned char>(size, 0),
                                           std::vector<unsigned char>(size, 0)};
  sql::ExtractionReader &reader = *r.reader;
  if (l.flags & LF_SORT) {
    sort_records(reader, buffers[0].data());
    // Cleared so that the work fields don't start the run with values left by the sort pass.
    std::fill(buffers[0].begin(), buffers[0].end(), 0);
  }
  unsigned char *current = buffers[0].data(), *previous = buffers[1].data();
  out.new_page();
  set_calc_record(current);
  int got = reader.read_record(current);
  if (got > 0) {
    run_record_blocks();
    std::memcpy(previous, current, size);
  }
  bool unique_record = (l.flags & LF_UNIQUE_RECORD) != 0;
  bool any = got > 0;
  reset_subtotals(current);
  for (bool first = true; got > 0; first = false) {
    dispatch_signals();
    if (!unique_record) {
      // Tested before the record is accumulated, so the subtotals printed cover just the records
      // before it.
      if (!first) test_breaks(current, previous);
      accumulate(current);
      detail_line(current, current, previous, first);
    } else if (!first) {
      // The record before still belongs to the subtotals that the break test may close, so it is
      // added and printed first.
      accumulate(previous);
      if (unique_record_changed(current, previous)) detail_line(previous, current, previous, false);
      test_breaks(current, previous);
    }
    std::swap(current, previous);
    got = reader.read_record(current);
    if (got <= 0) break;
    std::size_t extracted = static_cast<std::size_t>(l.record_length);
    // The work fields lie past record_length; copied from the record before, they carry their
    // values over the buffer swap.
    std::memcpy(current + extracted, previous + extracted, size - extracted);
    set_calc_record(current);
    run_record_blocks();
  }
  // The loop has overwritten got, so any tells whether there was a record; the swap before the
  // failed read left the last one in previous.
  if (unique_record && any) {
    accumulate(previous);
    detail_line(previous, previous, previous, true);
  }
  if (l.flags & LF_LABELS) flush_labels();
  if (l.flags & LF_SUBTOTAL) print_subtotals(0);
  print_totals();
  out.finish();
  sql::sort_cleanup();
  out.close();
}

}  // namespace kor::reports
