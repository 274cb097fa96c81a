// Dictionary fields as the compiler sees them: read by name over all
// dictionaries (the answer, also "none", remembered for the program, so
// that a name costs one read however often it is used), read by id from
// one dictionary, made into field_descs, and their documentation lines.
#include <unordered_map>

#include "compiler/driver/diagnostics.h"
#include "compiler/driver/hooks.h"
#include "compiler/fields/fields.h"
#include "compiler/fields/fields_internal.h"
#include "compiler/objects/dict_desc.h"
#include "compiler/objects/dictionaries.h"

namespace kor {

namespace {

namespace F = optab::field;

constexpr long kDictFieldMax = 4096;   // bytes of a dictionary field's storage

// The program's dictionary answers by name (false: no dictionary has it).
struct Remembered {
  bool found = false;
  DictField field;
};
std::unordered_map<std::string, Remembered> remembered;
long name_reads = 0;

std::string name_key(const std::string& name) { return name.substr(0, kNameSignificant); }

// Each %from% of the text becomes %to%; other %...% texts and a lone %
// stay as they are.
std::string rename_references(const std::string& text, const std::string& from,
                              const std::string& to) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t open = text.find('%', i);
    if (open == std::string::npos) break;
    std::size_t close = text.find('%', open + 1);
    if (close == std::string::npos) break;
    out.append(text, i, open - i);
    std::string inner = text.substr(open + 1, close - open - 1);
    if (names_match(inner, from)) {
      out += "%" + to + "%";
      i = close + 1;
    } else {
      out += "%" + inner;
      i = close;  // the closing % may open the next reference
    }
  }
  out.append(text, i, std::string::npos);
  return out;
}

}  // namespace

bool dictionary_field_by_name(const std::string& name, DictField& out) {
  return dictionary_field_in(-1, name, out);
}

bool dictionary_field_in(int dict, const std::string& name, DictField& out) {
  if (!dictionaries_open() || dict >= dictionary_count()) return false;
  std::string key = std::to_string(dict) + ":" + name_key(name);
  auto it = remembered.find(key);
  if (it == remembered.end()) {
    ++name_reads;
    Remembered m;
    m.found = read_field_by_name(dict, name_key(name), m.field);
    it = remembered.emplace(key, m).first;
  }
  if (it->second.found) out = it->second.field;
  return it->second.found;
}

bool dictionary_field_by_id(int dict, std::uint32_t id, DictField& out) {
  return read_field_by_id(dict, id, out);
}

long dictionary_name_reads() { return name_reads; }

void forget_dictionary_fields() { remembered.clear(); }

std::uint32_t enter_dictionary_field(const DictField& f) {
  int size = value_size(f.type);
  if (f.occurs < 1 || static_cast<long>(size) * f.occurs > kDictFieldMax)
    fatal_str("Storage size too great for field '" + f.name + "'", "");
  std::uint32_t field = new_field_record(f.name, static_cast<std::uint16_t>(f.dict));
  put_dict_field(op_at(field), f);
  switch (dict_column(f)) {
    case DictColumn::field_name: rec_set(field, F::column, rec_get(field, F::name)); break;
    case DictColumn::own: rec_set(field, F::column, op_offset(op_savetext(f.column))); break;
    case DictColumn::none: break;
  }
  append_program_field(field);
  cache_field(field);
  return field;
}

std::uint32_t dictionary_field(const std::string& name) {
  DictField f;
  if (!dictionary_field_by_name(name, f)) return 0;
  return enter_dictionary_field(f);
}

std::string dictionary_documentation(std::uint32_t field, int kind) {
  std::uint32_t def = rec_get(field, F::def_dict);
  if (def == 0xFFFF || static_cast<int>(def) >= dictionary_count()) return "";
  int dict = static_cast<int>(def);
  std::uint32_t id = rec_get(field, F::dict_id);
  std::string text = read_documentation(dict, kind, id);
  if (text.empty() || kind != 5) return text;
  DictField own;
  std::string name = field_name(field);
  if (dictionary_field_by_id(dict, id, own) && !names_match(own.name, name))
    text = rename_references(text, own.name, name);
  return text;
}

std::vector<std::string> dictionary_documentation_lines(std::uint32_t field, int kind) {
  std::uint32_t def = rec_get(field, F::def_dict);
  if (def == 0xFFFF || static_cast<int>(def) >= dictionary_count()) return {};
  return read_documentation_lines(static_cast<int>(def), kind, rec_get(field, F::dict_id));
}

}  // namespace kor
