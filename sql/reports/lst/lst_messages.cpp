// korlst's own messages.
#include "sql/reports/lst/lst_messages.h"

#include <vector>

#include "runtime/base/messages/messages.h"
#include "sql/runner/rows/extraction_reader.h"

namespace kor::reports {

namespace {

// Pairs of number and text, the numbers matching LstMessage. The blanks inside the texts count:
// heading overwrites the end of " Page      " with the page number, and print_totals puts a title
// straight after "Total ".
const msg_default lst_messages[] = {
    {22000, "Can't display to screen if batched"},
    {22001, "Usage"},
    {22002, "Terminated with signal"},
    {22003, "Report Completed"},
    {22004, "Can't overlay back to SPL interpreter"},
    {22013, "Output line too large"},
    {22014, "Report line truncated"},
    {22015, "Error optimising field titles - aborting"},
    {22017, "Can't allocate window"},
    {22018, "Can't create spool file"},
    {22019, " Page      "},
    {22021, "Too many title lines specified"},
    {22022, "Too many title lines for field"},
    {22023, "Internal storage overflow for field sets"},
    {22024, "WITHIN only valid for one field"},
    {22025, "END missing or statment invalid within an IF"},
    {22026, "Can't change an extracted field"},
    {22027, "Field not totalled"},
    {22028, "Field not subtotalled"},
    {22029, "Total "},
    {23036, "Unsupported attribute format"},
};

}  // namespace

void install_lst_messages() {
  // Built on the first call only. Being static, the vector stays at one address until the exit, so
  // the pointer passed on below remains valid. The reader's rows follow korlst's own, so one block
  // serves both.
  static const std::vector<msg_default> block = [] {
    std::vector<msg_default> all(std::begin(lst_messages), std::end(lst_messages));
    all.insert(all.end(), sql::dataset_reader_messages,
               sql::dataset_reader_messages + sql::dataset_reader_message_count);
    return all;
  }();
  set_program_messages(block.data(), block.size());
}

}  // namespace kor::reports
