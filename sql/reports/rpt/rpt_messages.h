// korrpt's block of the message catalogue (23000-23036, with the
// extraction file reader's texts).
#pragma once

namespace kor::reports {

void install_rpt_messages();

enum RptMessage : int {
  RM_NO_SCREEN = 23000,        // "Can't output to screen in batch queue"
  RM_CANT_OPEN = 23001,        // "can't open"
  RM_USAGE = 23002,            // "Usage"
  RM_TERMINATED = 23009,       // "Terminated with signal"
  RM_NO_WINDOW = 23013,        // "Can't allocate window"
  RM_NO_SPOOL = 23014,         // "Can't create spool file"
  RM_PROC_AGGR = 23015,        // "Internal error in proc_aggr"
  RM_SUBSCRIPT = 23016,        // "SUBSCRIPTING ERROR"
  RM_FIELD_NAME = 23017,       // "Field name"
  RM_SUBSCRIPT_VALUE = 23018,  // "Subscript value"
  RM_GROUP_DEFINED = 23020,    // "Command group already defined"
  RM_MARGIN = 23021,           // "Margin invalid or not in allowed range"
  RM_WIDTH = 23022,            // "PAGE WIDTH invalid or not in allowed range"
  RM_DEPTH = 23023,            // "Page DEPTH invalid or not in allowed range"
  RM_LENGTH = 23024,           // "Page LENGTH invalid or not in allowed range"
  RM_NEED_IN_PAGE = 23025,     // "Statement invalid in page FOOTER/HEADER"
  RM_PAGE_IN_PAGE = 23026,     // "Statement not valid in page HEADER/FOOTER"
  RM_LINE_TOO_LARGE = 23027,   // "Report line too large"
  RM_LINE_WIDTH = 23028,       // "Report line exceeds WIDTH"
  RM_NOT_EXTRACTED = 23029,    // "Field must be part of extracted record"
  RM_COLUMN = 23030,           // "Column value out of range"
  RM_END_SWITCH = 23031,       // "END-SWITCH missing"
  RM_EXTRACTED = 23032,        // "Can't change an extracted field"
  RM_PUT_AGGR = 23033,         // "Internal error in put_aggr"
  RM_NO_HTML = 23034,          // "Can't create html file"
};

}  // namespace kor::reports
