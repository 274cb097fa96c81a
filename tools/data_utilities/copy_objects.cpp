// The dictionary-driven runs of korcopy.  Their walk over the dictionary
// is not part of this program yet: such a run says so and ends with 2.
#include "tools/data_utilities/copy_output.h"
#include "tools/data_utilities/copy_program.h"

namespace kor::datautil {

void copy_objects() {
  log_message("korcopy: runs over the whole dictionary (-u, -y, -Y, -i, -l, -x) are not available");
  raise_status(2);
  copy_exit(2);
}

}  // namespace kor::datautil
