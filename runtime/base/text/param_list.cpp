// The parameter list of the program-information window and the reports.
#include "runtime/base/text/param_list.h"

namespace kor {

std::string format_param_list(const std::vector<std::string>& params, int size) {
  std::string out;
  size_t i = 1;
  for (; i < params.size(); ++i) {
    bool last = i + 1 == params.size();
    long room = long(size) - long(out.size()) - 1;
    if (room < long(params[i].size()) + (last ? 5 : 10)) break;
    out += " " + std::to_string(i) + ") " + params[i];
    if (!last) out += ' ';
  }
  if (i < params.size()) out += " ...";
  return out;
}

}  // namespace kor
