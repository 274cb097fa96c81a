// The compile summary of a source file in the message window: its result,
// initial unit, speed, table version, counts and sizes, and the per-opcode
// counts of -x 99 (over the whole run).
#include <cstdio>
#include <string>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/driver.h"
#include "compiler/output/emit.h"
#include "compiler/lexer/lexer.h"
#include "compiler/output/ops_area.h"
#include "compiler/driver/options.h"
#include "compiler/driver/window.h"
#include "compiler/output/writer.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace {

namespace L = optab;
namespace H = optab::header;

constexpr int kTraceCounts = 99;
// A summary that finds fewer message rows left starts a new page.
constexpr int kSummaryRows = 14;

// One line of the summary, indented by 5 columns, in the message window.
void line(const std::string& text) {
  window_newline();
  window_print("     " + text);
}

std::string num(long long v) { return std::to_string(v); }

void write_opcode_counts() {
  std::FILE *out = std::fopen("korcmp.out", "we");
  if (!out) {
    plain_message("Count not create korcmp.out");
    return;
  }
  for (int op = 0; op < kOpcodeCount; ++op)
    if (emit.counts[op] > 0) std::fprintf(out, "op=%d, cnt=%u\n", op, emit.counts[op]);
  std::fclose(out);
}

}  // namespace

void compile_summary(long elapsed) {
  const unsigned char *h = op_start();
  bool clean = diag.error_count == 0;
  if (elapsed < 1) elapsed = 1;
  window_need_rows(kSummaryRows);
  line("COMPILATION SUMMARY");
  if (!clean)
    line("Errors found = " + num(diag.error_count));
  else
    line(compiler_options.test_only ? "No errors found - test compile only" : "No errors found");
  if (op_break() >= H::size) {
    if (std::uint32_t initial = L::get_raw(h, H::initial_proc))
      line("Initial screen = \"" +
           std::string(reinterpret_cast<const char *>(op_at(L::get_raw(op_at(initial), L::proc::name)))) +
           "\"");
  }
  long long rate = token.lines * 600LL / elapsed;
  line("Elapsed time = " + num(elapsed) + " seconds");
  line("Average lines processed per minute = " + num(rate / 10) + "." + num(rate % 10));
  std::uint32_t version = op_break() >= H::size ? L::get_raw(h, H::version) : H::min_version;
  std::string v = "Operations table version = 6." + num(version);
  if (version != static_cast<std::uint32_t>(H::min_version)) v += " (base version = 6.3)";
  line(v);
  line("TOTAL:");
  if (op_break() >= H::size) {
    line("Fields = " + num(L::get_raw(h, H::field_count)));
    line("Objects = " + num(L::get_raw(h, H::object_count)));
    line("Screens = " + num(L::get_raw(h, H::proc_count)));
  }
  line("Source Lines = " + num(token.lines));
  line("Source Words = " + num(token.words));
  if (clean) {
    line("SIZES:");
    line("Operations Table = " + num(writer.bytes_written));
    line("Data = " + num(op_break() >= H::size ? L::get_raw(h, H::data_length) : 0));
    if (compiler_options.trace_level == kTraceCounts) write_opcode_counts();
  }
  window_flush();
}

}  // namespace kor
