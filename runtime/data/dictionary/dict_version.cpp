// A dictionary's version text: the first line of its "-dict.ver" file,
// read through the text-file driver (blank-padded, trailing blanks cut).
#include "runtime/data/dictionary/dict_state.h"

namespace kor::dict {

std::string read_version_text(const std::string& file, uint32_t flags) {
  descriptor_segment *seg = dict_version_descriptor();
  if (!seg) return "";
  int h = file_call(op_open, flags, 0, const_cast<char *>(file.c_str()), dict_version_length,
                    nullptr, 0, *seg);
  if (h < 0) return "";
  char line[dict_version_length];
  int r = file_call(op_read, flags | mode_next, h, line, dict_version_length, nullptr, 0, *seg);
  file_call(op_close, flags, h, nullptr, 0, nullptr, 0, *seg);
  if (r < 0) return "";
  std::string text(line, sizeof line);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace kor::dict
