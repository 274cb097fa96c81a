// The run of a listing: the output opened, the records read (sorted when
// the layout asks) into two alternating buffers with their work fields
// computed and carried, each printed with its breaks and totals, and the
// listing finished.
#pragma once
#include <string>

namespace kor::reports {

void run_listing(const std::string &title);

}  // namespace kor::reports
