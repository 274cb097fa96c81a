// The XSLT style sheets beside XML reports: the fixed basic one, the full
// one generated from a report's sections and fields, their CSS blocks, and
// the custom XSL and CSS files a site puts in their place.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/base/report/report_records.h"

namespace kor {

int write_basic_xsl(report_desc *r);
int write_full_xsl(report_desc *r);
// Copies the first custom XSL file found for name over the style sheet.
int find_custom_xsl(report_desc *r, const std::string& xsl_path, const std::string& name);
// Copies a custom CSS file for name into the style sheet; 1 when found.
int include_custom_css(std::string& out, const std::string& name, const std::string& spool_path);

// 15-bit RGB to 24 bits; lengths in ex units ("12.0ex" for 10).
uint32_t css_colour(uint32_t rgb15);
std::string ex_units(int n);

// The addresses of the open and close icons (KORXMLIMAGES, default the
// installation's images directory as a file: address), ending in '/'.
std::string xml_images_address();

// Whether a custom file name may be looked up: no '/', '\' or "..".
bool custom_name_allowed(const std::string& name);

}  // namespace kor
