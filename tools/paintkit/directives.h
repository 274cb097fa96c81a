// Define and include lines: the names a source defines (kept in order of
// appearance) and the include files already read for their directives.
// Both lists live until the whole file is parsed again.
#pragma once
#include <string>
#include <vector>

namespace kor::paint {

inline constexpr std::size_t kMacroNameMax = 64;
inline constexpr std::size_t kIncludePathMax = 255;

struct DirectiveLists {
  std::vector<std::string> macros;    // MacroEntry list
  std::vector<std::string> includes;  // IncludeEntry list
};
DirectiveLists& directive_lists();
void clear_directive_lists();

bool is_defined_name(const std::string& word);
// Adds the name of a define line ("#define NAME ...").
void define_macro(const std::string& line);
// Reads the include file a line names, for its define and include lines;
// `including` is the path of the file that holds the line.
void include_file(const std::string& including, const std::string& line);
bool is_included(const std::string& path);
// Removes "." parts and a directory followed by ".." in place ('/' kept).
void normalise_include_path(std::string& path);

}  // namespace kor::paint
