// The audit trail's entry points in the record operations: every
// successful read keeps the record as the object's before-image, and every
// successful insert, update and delete of an audited object is logged.
// Objects are not audited yet: both do nothing.
#pragma once
#include <cstdint>

namespace kor {

void audit_get(uint32_t object, const unsigned char *record);
// kind: 'I' insert, 'U' update, 'D' delete.
void audit_log(uint32_t object, char kind, const unsigned char *record);

}  // namespace kor
