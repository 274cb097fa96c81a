// A stored report line as text: repeat counts expanded, codes and their
// argument bytes dropped, line-drawing codes as '|' and '-', other
// control bytes as '+'.  The HTML form escapes the text and turns the
// underline, bold and italic codes into tags.
#pragma once
#include <string>

namespace kor::report_manager {

std::string decode_line(const std::string& coded);

// The closing tag kept between lines of one document.
struct html_decoder {
  std::string kept;
  std::string decode_line_html(const std::string& coded);
};

}  // namespace kor::report_manager
