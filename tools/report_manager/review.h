// The review screen: one report on the screen a page at a time, with
// paging, skipping, search, held heading lines, a window over wide
// reports and a display scale.  XML reports go to the report viewer.
#pragma once
#include <string>

namespace kor::report_manager {

// The review screen of the current report (wide: a wide display may be
// used): -1 when the report cannot be opened, else 0 (1 for an XML report
// the viewer showed).
int show_report(const std::string& name, bool wide);
// Hands the current XML report to the viewer: 1 shown, 0 not.
int view_xml_report();
// Removes the copies of file-server reports the viewer was given, once
// the opener they went to has ended (waiting a few seconds at most).
void drop_viewed_copies();
// Does the text occur in the line, letters a-z compared without case?
bool text_matches(const std::string& line, const std::string& text);

}  // namespace kor::report_manager
