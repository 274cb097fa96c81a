// The runtime services as kordbc's queries reach them: the SELECT
// engine's, with the built-in functions narrowed to those a query may
// call.
#pragma once

namespace kor::odbc {

// Installs the SELECT engine's services with kordbc's built-in list in
// front of the runtime's dispatcher.
void install_query_services();

// Whether a query may call the built-in function of this code.
bool query_builtin_listed(int code);

}  // namespace kor::odbc
