// Paths written with variables: expand_path replaces $NAME, $(NAME),
// ${NAME} and $$, joins relative results to the current data directory and
// normalises them.  Paths keep '/' as their separator.
#pragma once
#include <string>
#include <string_view>

namespace kor {

// The current data directory ("" when none is set).  The file-server
// client sets it (set_data_directory); expand_path reads it.
std::string& current_data_directory();

// Expands the variables of a path:
//   $$ is one '$'; $(NAME), ${NAME} and $NAME (up to the next '/' or '\'
//   or the end) are the variable's value; KORVEL is the network
//   installation directory when one is in force.  An unset or empty
//   variable gives nothing, except that an unbracketed one at the very
//   start gives the current data directory, or "." when none is set.
// Trailing blanks and control characters are cut; a relative result is
// joined to the current data directory; a result with a ':' before its
// first '/' is returned as it is; anything else is normalised.
std::string expand_path(std::string_view path);

// Removes "." components, and ".." components with the component before
// them; runs of '/' become one.  A ".." with nothing before it stays in a
// relative path and is dropped at the root.  An empty relative result is ".".
std::string normalise_path(std::string_view path);

// The path with the extension of its last component replaced by ext (or
// ext added when it has none).
std::string with_extension(std::string_view path, std::string_view ext);

}  // namespace kor
