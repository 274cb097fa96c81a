// The scroll log of an object, as the record operations keep it.
#include "runtime/data/objects/objects.h"
#include "runtime/data/objects/records.h"

namespace kor {

void restart_scroll_log(uint32_t object) { object_info(object).obj_flags |= of_log_restarted; }

}  // namespace kor
