// The PCL filter of HP PCL File Convert: bytes in, the form file's bytes out.
#include <gtest/gtest.h>

#include <string>

#include "tools/report_manager/printing/pcl_form.h"

namespace {

// Must stay above kNormal and kWide: strings in one source file are initialised in the order they
// are defined, and both are built from this one.
const std::string E = "\x1b";
const std::string kNormal = E + "*p0X" + E + "*p0Y" + E + "&l1E" + E + "&a1R" + E + "&a1C" + E +
                            "(s0P" + E + "(s12V" + E + "&k2G" + E + "&l6D";
// Differs from kNormal only in the font: "(s16.66H" and "(s8.5V" stand where kNormal has "(s12V".
const std::string kWide = E + "*p0X" + E + "*p0Y" + E + "&l1E" + E + "&a1R" + E + "&a1C" + E +
                          "(s0P" + E + "(s16.66H" + E + "(s8.5V" + E + "&k2G" + E + "&l6D";

// The set-up string follows the filtered bytes in every row. In the first, the count 2 before W
// makes ESC and the form feed data, so both stay; in "*b12V" no W ends the count, so the form feed
// after it is dropped. Of the resets, the first is only removed, while nothing after the second
// comes out.
TEST(PclForm, TheFilter) {
  struct row {
    const char *what;
    std::string in, out;
  } rows[] = {
      {"a data block is kept whole", E + "(s2W" + E + "\f" + "x", E + "(s2W" + E + "\f" + "x"},
      {"a form feed outside a sequence", "a\fb", "ab"},
      {"P and a form feed", "P\f", "P"},
      {"P and another byte", "Px", "Px"},
      {"a paper source", "a" + E + "&l1Hb", "ab"},
      {"another &l sequence", E + "&l1O", E + "&l1O"},
      {"three resets", "a" + E + "Eb" + E + "Ec" + E + "Ed", "ab"},
      {"a count ended by another byte", E + "*b12V\f", E + "*b12V"},
      {"a pending sequence at the end", "x" + E + "&", "x" + E + "&"},
      {"a digit run of 30 digits", E + "(s" + std::string(30, '9') + "W" + "\fz",
       E + "(s" + std::string(30, '9') + "Wz"},
  };
  for (const row& r : rows) EXPECT_EQ(kor::report_manager::pcl_to_form(r.in, false), r.out + kNormal) << r.what;
}

TEST(PclForm, TheSetUpStrings) {
  EXPECT_EQ(kor::report_manager::pcl_to_form("", false), kNormal);
  EXPECT_EQ(kor::report_manager::pcl_to_form("", true), kWide);
}

}  // namespace
