// The rows of a SELECT in FORMAT EXCEL: poked cell by cell into a
// spreadsheet serving the DDE service "Excel" (topics "System" and
// "Sheet1").  When no service answers, the program registered as the
// open command of ".xls" files is started with the workbook and asked
// again.  A failure shows its message and the run goes on without cells.
#pragma once

namespace kor::sql {

struct query_header;

// Reaches or opens the workbook and its first sheet; nothing for the
// other formats.
void excel_open();

// Whether the main query's rows go to the spreadsheet.
bool excel_rows_wanted();

// The main query's output row into the next row of cells, one cell for
// every value (and every element of an array), edited as the text rows.
void write_excel_row(const query_header *h);

// Brings the spreadsheet forward and ends both conversations.
void excel_close();

}  // namespace kor::sql
