// Converting reports into a text or HTML file: text spool files line by
// line, XML reports through their style sheet (in this process) and the
// HTML-to-text program.
#pragma once
#include <cstdio>
#include <string>

namespace kor::report_manager {

struct convert_options {
  bool keep_form_feeds = true;
  bool html = false;
};
convert_options& conversion();

// The tagged reports, else the current one, into the output file named by
// the manager's output name: 1 done, -1 failed or left.
int convert_reports();

// The open XML report rendered by its style sheet into a temporary file
// of ours, HTML or peeled to text: 0 and its path (the caller removes
// it), or -1 with nothing left behind.
int render_xml_text(bool html, std::string& result);

// The open report into out; 0, or -1 after the message.
int xml_to_text(std::FILE *out, bool keep_ff, bool html);
int text_to_html(std::FILE *out);
int text_to_text(std::FILE *out, bool keep_ff);

}  // namespace kor::report_manager
