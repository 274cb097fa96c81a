// optdump's one way of printing a record field by field: each field's
// name and its value shown as an operand, an offset, flags, a letter or a
// number.
#pragma once
#include <cstdio>
#include <string>

#include "runtime/optab/layout.h"

namespace optdump {

// How a field is shown: a numeric operand, an offset, flags, a letter or
// a plain number.
enum class Show { operand, offset, flags, letter, number };

struct Named {
  const char *name;
  kor::optab::Field field;
  Show show;
};

inline std::string shown(uint32_t v, Show how) {
  char buf[32];
  switch (how) {
    case Show::operand:
      if (v & kor::optab::operand_expr_bit) std::snprintf(buf, sizeof buf, "expr@%u", v & kor::optab::operand_value_mask);
      else std::snprintf(buf, sizeof buf, "%u", v);
      break;
    case Show::offset:
      if (!v) return "-";
      std::snprintf(buf, sizeof buf, "@%u", v);
      break;
    case Show::flags: std::snprintf(buf, sizeof buf, "0x%04X", v); break;
    case Show::letter: std::snprintf(buf, sizeof buf, "'%c'", v >= 0x20 && v < 0x7F ? static_cast<char>(v) : '?'); break;
    case Show::number: std::snprintf(buf, sizeof buf, "%u", v); break;
  }
  return buf;
}


template <std::size_t N>
void fields(std::FILE *out, const char *what, const kor::optab::Rec& r, const Named (&list)[N],
            std::size_t n = N) {
  std::fprintf(out, "             %s @%u:", what, r.offset());
  for (std::size_t i = 0; i < n && i < N; ++i)
    std::fprintf(out, " %s %s", list[i].name, shown(r.get(list[i].field), list[i].show).c_str());
  std::fprintf(out, "\n");
}

}  // namespace optdump
