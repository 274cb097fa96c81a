// The run's parameters as one line, " 1) a  2) b  3) c", for the
// program-information window and the fatal reports.
#pragma once
#include <string>
#include <vector>

namespace kor {

// params[0] is the program itself and is not shown.  A parameter is
// added while the room left (size, less the text so far, less 1) holds
// its length plus 10 (plus 5 for the last one); when not all fitted,
// " ..." ends the line.
std::string format_param_list(const std::vector<std::string>& params, int size);

}  // namespace kor
