// Translatable text items: the NLS file's translation when it has one,
// else the text in the operations table.
#include <cstring>

#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/load/loader.h"
#include "runtime/interp/exec/operands.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/load/shared_table.h"

namespace kor {

namespace ot = optab;

namespace {

// A mapped NLS view that has gone away (the table was unmapped) is
// mapped again; without it the program runs with its own texts.
void keep_nls_in_place(ProgFrame& p) {
  if (!p.nls || !p.nls_entry) return;
  if (p.nls_entry->mapped && p.nls_entry->address == p.nls) return;
  if (!p.own_nls.empty() && p.nls == p.own_nls.data()) return;
  p.nls = nullptr;
  p.nls_size = 0;
  load_nls();
}

// The translation of item n, or none.
const char *translated(const ProgFrame& p, int n, int *length) {
  if (!p.nls || p.nls_size < ot::nls::header_size) return nullptr;
  uint64_t table = ot::get_raw(p.nls, ot::nls::offsets);
  uint64_t entry = table + uint64_t(n) * ot::nls::offset_size;
  if (entry + ot::nls::offset_size > p.nls_size) return nullptr;
  uint32_t at = ot::get_raw(p.nls + entry, ot::Field{0, 3});
  if (at == 0 || at >= p.nls_size) return nullptr;
  const void *end = std::memchr(p.nls + at, 0, p.nls_size - at);
  if (!end) return nullptr;
  const char *text = reinterpret_cast<const char *>(p.nls + at);
  *length = static_cast<int>(static_cast<const char *>(end) - text);
  return text;
}

}  // namespace

const char *get_text_item(int number, int *length) {
  ProgFrame& p = *current_program();
  int count = static_cast<int>(p.table.head(ot::header::text_item_count));
  if (number < 1 || number >= count) misc_error("Internal error: illegal text item number");
  keep_nls_in_place(p);
  if (const char *text = translated(p, number, length)) return text;
  ot::Rec item = p.table.text_item(number);
  std::string_view text = p.table.text(item.get(ot::text_item::text));
  if (uint32_t n = item.get(ot::text_item::length)) *length = static_cast<int>(n);
  // Never longer than the text that is there.
  if (*length < 0 || static_cast<size_t>(*length) > text.size()) *length = static_cast<int>(text.size());
  return text.empty() ? "" : text.data();
}

}  // namespace kor
