// HP PCL File Convert: the bytes of a PCL level 4 print file made into a
// form file (an overlay printed with reports on preprinted stationery).
#pragma once
#include <string>

namespace kor::report_manager {

// The form file's bytes for the PCL file's bytes: page ejects, paper
// source selections and printer resets taken out (the second reset ends
// it), data blocks kept whole, then the Normal or Wide set-up string.
std::string pcl_to_form(const std::string& pcl, bool wide);
// The dialog, the conversion and its message: 0, or -1 when left or a
// file cannot be had.
int pcl_form_convert();

}  // namespace kor::report_manager
