// The enquiry parser's entry: the whole text from the lexer's current
// position, one SELECT, INSERT, UPDATE or DELETE with its FORMAT.
#pragma once
#include <string>

namespace kor::sql {

struct query_header;

// The output an enquiry asks for with FORMAT (LST when none is given).
enum class EnquiryFormat { lst, rpt, lotus, csv, prn, external, excel };
struct EnquiryOutput {
  EnquiryFormat format = EnquiryFormat::lst;
  std::string sheet;  // EXCEL "sheet name"
};
const EnquiryOutput& enquiry_output();

// The main query, or nullptr when an error was reported (the caller reads
// the line of the first error from the diagnostics' error flag).
query_header *parse_query();

}  // namespace kor::sql
