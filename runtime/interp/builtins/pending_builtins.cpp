// The date, system and environment built-ins whose handlers register
// themselves with the dispatcher (register_builtin) once they are built;
// until then their codes end the run saying so.
#include <cstdio>

#include "runtime/interp/builtins/builtin_call.h"
#include "runtime/interp/exec/exec_services.h"

namespace kor::builtin {

namespace {

void not_built(BuiltinCall& c) {
  char what[40];
  std::snprintf(what, sizeof what, "built-in function %d", c.code);
  not_available(what, "call_builtin");
}

}  // namespace

const BuiltinHandlerRow kPendingBuiltins[] = {
    {3, not_built},   {10, not_built},  {16, not_built},  {17, not_built},  {18, not_built},
    {21, not_built},  {22, not_built},  {35, not_built},  {42, not_built},  {43, not_built},
    {64, not_built},  {68, not_built},  {77, not_built},  {81, not_built},  {83, not_built},
    {91, not_built},  {92, not_built},  {106, not_built}, {107, not_built}, {108, not_built},
    {109, not_built}, {110, not_built}, {111, not_built}, {112, not_built}, {113, not_built},
    {114, not_built}, {115, not_built}, {129, not_built}, {130, not_built}, {193, not_built},
    {194, not_built},
};
const int kPendingBuiltinCount = sizeof kPendingBuiltins / sizeof kPendingBuiltins[0];

}  // namespace kor::builtin
