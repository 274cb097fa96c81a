// The painter's scanner input: the source file opened for a scan (a file
// that cannot be opened ends the run), the scan set on the line store,
// and the painter's reader of quoted literals: a literal also ends at
// "//"; a control character other than a tab is error 69 and left out; a
// missing closing quote is error 68; an empty literal, or a closing quote
// followed by anything but a separator, a bracket or the line's end, is
// error 69.  Bytes 128 to 255 are characters.
#pragma once

namespace kor::rpaint {

void open_scan_file();
void close_scan_file();
void scan_from_store();
void scan_string();
void install_scanner_input();

}  // namespace kor::rpaint
