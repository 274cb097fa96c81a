// The file side of customisation loading, shared by the loader and its
// tests: the directories searched, the file name a program looks for.
#pragma once
#include <string>
#include <vector>

#include "runtime/screen/custom/custom_parse.h"

namespace kor {

// The absolute directories of a ':'- or ';'-separated list ("." and
// relative entries never), then the installation's bin/ and lbin/, the
// network installation's lbin/, $CUS and $HVT.
std::vector<std::string> custom_search_dirs(const std::string& list);

// The first readable regular file `name` in those directories.
bool find_custom_file(const std::string& name, const std::string& list, std::string& out);

// The customisation file's name for a program: its table's last component
// (for an enciphered file the source named by a "@(#) " compiled-on text)
// with ".vmt" or ".qvd" in place of its extension.
std::string custom_file_name(const std::string& optab_path, const std::string& ident,
                             bool enciphered);

}  // namespace kor
