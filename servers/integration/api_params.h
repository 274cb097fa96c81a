// The parameter text of a call request: "(name=value, name[n]=value, ...)"
// read item by item.  Names lose the case of A-Z and count over their
// first 30 characters; a value in double or single quotes takes a doubled
// quote as one; any other value runs to the next ',' or ')' or the end.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace kor {

inline constexpr size_t kApiNameMax = 30;

struct ParamItem {
  std::string name;
  int32_t subscript = 0;  // from 0; a larger number than fits stays at the largest
  std::string value;
};

enum class ParamList {
  accepted,   // every item taken (no text at all is no items)
  malformed,  // the text is not a parameter list
  refused,    // take refused an item
};

// Reads the list, handing each item to take in order; take returns false
// to refuse the list, which stops the reading.
ParamList read_param_list(const std::string& text, const std::function<bool(const ParamItem&)>& take);

// A requested name as compared: A-Z lowered, at most 30 characters.
std::string requested_name(const std::string& text);

}  // namespace kor
