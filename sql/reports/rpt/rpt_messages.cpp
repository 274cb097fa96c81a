// korrpt's own messages.
#include "sql/reports/rpt/rpt_messages.h"

#include <vector>

#include "runtime/base/messages/messages.h"
#include "sql/runner/rows/extraction_reader.h"

namespace kor::reports {

namespace {

// Supplies the message texts the report runner looks up by number, joins them with the extraction
// reader's own texts and registers both as one block. The numbers rise with gaps (23002 is
// followed by 23009), so a text belongs to its number and not to its place in the table. The
// RptMessage constants carry the same numbers, so a number changed here must change there too.
const msg_default rpt_messages[] = {
    {23000, "Can't output to screen in batch queue"},
    {23001, "can't open"},
    {23002, "Usage"},
    {23009, "Terminated with signal"},
    {23010, "Report Completed"},
    {23011, "Can't overlay back to SPL interpreter"},
    {23013, "Can't allocate window"},
    {23014, "Can't create spool file"},
    {23015, "Internal error in proc_aggr"},
    {23016, "SUBSCRIPTING ERROR"},
    {23017, "Field name"},
    {23018, "Subscript value"},
    {23020, "Command group already defined"},
    {23021, "Margin invalid or not in allowed range"},
    {23022, "PAGE WIDTH invalid or not in allowed range"},
    {23023, "Page DEPTH invalid or not in allowed range"},
    {23024, "Page LENGTH invalid or not in allowed range"},
    {23025, "Statement invalid in page FOOTER/HEADER"},
    {23026, "Statement not valid in page HEADER/FOOTER"},
    {23027, "Report line too large"},
    {23028, "Report line exceeds WIDTH"},
    {23029, "Field must be part of extracted record"},
    {23030, "Column value out of range"},
    {23031, "END-SWITCH missing"},
    {23032, "Can't change an extracted field"},
    {23033, "Internal error in put_aggr"},
    {23034, "Can't create html file"},
    {23036, "Unsupported attribute format"},
};

}  // namespace

void install_rpt_messages() {
  // The joined block is static and built on the first call, so the pointer handed over stays good
  // after the function returns; a later call registers the same block again.
  static const std::vector<msg_default> block = [] {
    std::vector<msg_default> all(std::begin(rpt_messages), std::end(rpt_messages));
    all.insert(all.end(), sql::extraction_reader_messages,
               sql::extraction_reader_messages + sql::extraction_reader_message_count);
    return all;
  }();
  set_program_messages(block.data(), block.size());
}

}  // namespace kor::reports
