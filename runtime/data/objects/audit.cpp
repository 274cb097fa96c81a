// The audit trail's entry points (objects are not audited yet).
#include "runtime/data/objects/audit.h"

namespace kor {

void audit_get(uint32_t, const unsigned char *) {}

void audit_log(uint32_t, char, const unsigned char *) {}

}  // namespace kor
