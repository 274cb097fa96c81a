// The built-in functions a query may call: no screens, no processes, no
// directory changes, no DDE.  Any other code, and a listed code the
// runtime's dispatcher does not have, is "Function unknown - code = N",
// which fails the request.
#include "servers/odbc/query_services.h"

#include "runtime/interp/builtins/builtins.h"
#include "runtime/interp/run/fatal_reports.h"
#include "runtime/interp/select/select_services.h"
#include "runtime/interp/select/sort_files.h"

namespace kor::odbc {

namespace {

// Ranges of listed codes, first and last.
struct CodeRange {
  int first, last;
};
constexpr CodeRange kListed[] = {
    {1, 7},     {9, 9},     {13, 13},   {15, 22},   {24, 24},   {31, 34},   {36, 45},
    {47, 51},   {56, 56},   {58, 59},   {61, 62},   {64, 64},   {66, 67},   {69, 69},
    {71, 71},   {75, 76},   {78, 79},   {82, 82},   {84, 87},   {89, 101},  {104, 104},
    {106, 106}, {109, 109}, {115, 119}, {122, 122}, {200, 202},
};

class QueryServices : public SelectServices {
 public:
  void call_builtin(int code, int argc) override {
    if (!query_builtin_listed(code) || !builtin_handler_of(code))
      misc_error("Function unknown - code = %d", code);
    SelectServices::call_builtin(code, argc);
  }
};

}  // namespace

bool query_builtin_listed(int code) {
  for (const CodeRange& r : kListed)
    if (code >= r.first && code <= r.last) return true;
  return false;
}

void install_query_services() {
  install_select_services();
  static QueryServices services;
  set_exec_services(&services);
  set_sort_without_screen(true);
}

}  // namespace kor::odbc
