// Stored report lines as text and as HTML: repeat counts, codes and their
// argument bytes, line-drawing codes, control bytes, escaping and tags.
#include <gtest/gtest.h>

#include <string>

#include "tools/report_manager/line_decode.h"

namespace {

namespace rm = kor::report_manager;
using namespace std::string_literals;

TEST(LineDecode, TextOfStoredLines) {
  struct {
    std::string coded, text;
  } cases[] = {
      {"plain\n", "plain"},
      {"\fpage start\r\n", "page start"},
      {"\xA8-", std::string(40, '-')},                   // a run of 40
      {"\x83\x19|\x1a\x1c", "||||--"},                  // drawing codes, repeated too
      {"\x01\x82" "bold\x01\x80", "bold"},              // attribute codes and arguments
      {"\x02\x41x\x04" "3y", "xy"},                     // font and level codes
      {"a\x03\x07" "b\x83\x03\x1b" "c", "a+b+++c"},     // literals: control bytes as text
      {"\x07\x1f\x00z"s, "++z"},                        // other control bytes; 0 is nothing
      {"\x81\xE9", "\xE9"},                             // a lone high byte after its count
      {"\x01", ""},                                     // a code cut short
  };
  for (auto& c : cases) EXPECT_EQ(rm::decode_line(c.coded), c.text) << c.coded;
}

TEST(LineDecode, HtmlTagsAndEscapes) {
  rm::html_decoder d;
  EXPECT_EQ(d.decode_line_html("a<b & c>d\n"), "a&lt;b &amp; c&gt;d");
  EXPECT_EQ(d.decode_line_html("\x01\x82" "bold\x01\x80 \x01\x81under\x01\x80"),
            "<B>bold</B> <U>under</U>");
  EXPECT_EQ(d.decode_line_html("\x01\x84" "it\x01\x83" "both"), "<I>it</I><U>both");
  EXPECT_EQ(d.kept, "</U>") << "kept into the next line";
  EXPECT_EQ(d.decode_line_html("end\x01\x80"), "end</U>");
  EXPECT_EQ(d.decode_line_html("\x01\x88" "dim\x01\x80"), "dim") << "no tag for dim";
}

}  // namespace
