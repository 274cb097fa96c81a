// The process-wide state of the open dictionaries, shared by the opening
// and the access routines.
#pragma once
#include <string>

#include "runtime/data/dictionary/dictionary.h"

namespace kor::dict {

struct open_dict {
  std::string path;
  uint32_t flags = 0;           // flag_local, a file-server slot, or 0
  int handle[dict_kinds];       // -1: not open
  int index_no[dict_kinds];     // the index last used for positioning
  std::string version;
};

struct state {
  int count = 0;
  int current = 0;
  open_dict dicts[max_dictionaries];
};

state& dicts();

// One driver call on a kind's file of a dictionary.
int call(dict_kind kind, const open_dict& d, int op, uint32_t mode, void *buffer, int length,
         int key_no);

// The first line of a dictionary's version file (at most 19 characters,
// trailing blanks cut), or an empty text when it cannot be read.
std::string read_version_text(const std::string& file, uint32_t flags);

}  // namespace kor::dict
