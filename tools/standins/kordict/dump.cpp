// Printing a dictionary back as a description, read through the
// dictionary's own access routines, so that building the printed text
// gives the same records again.
#include <algorithm>
#include <map>
#include <sstream>

#include "runtime/data/dictionary/dictionary.h"
#include "tools/standins/kordict/description.h"

namespace kordict {

namespace {

using namespace kor;

// Reads one dictionary and prints it as statements the parser accepts. The records refer to each
// other by id and the text by name, so dump_dictionary first loads the fields and objects and maps
// their ids to names, and only then prints. Record and key lines follow their own object, because
// the parser attaches them to the last object it has read. Reading goes through dictionary 0 of
// the library's open dictionaries, so nothing can be read before the open or after the close.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // These are the two characters that need a backslash for tokens_of to read the same text back.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Every record of a kind in the order of an index.
std::vector<DictRec> all_of(dict_kind kind, int index) {
  std::vector<DictRec> out;
  DictRec r(kind);
  // A start that fails yields an empty list, so the caller prints nothing for that kind.
  if (start_dict_rec(kind, 0, r.data(), index) < 0) return out;
  while (next_dict_rec(kind, 0, r.data()) >= 0) out.push_back(r);
  return out;
}

std::vector<DictRec> ascending_ids(dict_kind kind, const char *id) {
  std::vector<DictRec> v = all_of(kind, 1);
  // Compares ids as numbers, so 9 comes before 10 whatever order the index gives.
  std::sort(v.begin(), v.end(), [&](const DictRec& a, const DictRec& b) { return a.num(id) < b.num(id); });
  return v;
}

struct Names {
  std::map<uint32_t, std::string> fields, objects;
};

// The name of an id, or "?id" for one the dictionary does not hold.
std::string name_of(const std::map<uint32_t, std::string>& names, uint32_t id) {
  auto at = names.find(id);
  // A name such as "?7" shows the dangling id, but the parser refuses it, since a name must begin
  // with a letter.
  return at == names.end() ? "?" + std::to_string(id) : at->second;
}

void option(std::ostream& out, const char *name, uint32_t value) {
  // Zero is what the parser assumes for an option left out, so dropping it loses nothing.
  if (value) out << " " << name << " " << value;
}
void option(std::ostream& out, const char *name, const std::string& text) {
  if (!text.empty()) out << " " << name << " " << quoted(text);
}

void print_field(std::ostream& out, const DictRec& f, const Names& n) {
  // An empty type prints as '?', which also keeps [0] off an empty text; type_size_text gives no
  // size for it.
  char letter = f.text("fld_type").empty() ? '?' : f.text("fld_type")[0];
  std::string size = type_size_text(letter, uint16_t(f.num("fld_desc")));
  out << "field " << f.text("fld_name") << " " << letter << (size.empty() ? "" : " " + size)
      << " id " << f.num("fld_id");
  option(out, "old-id", f.num("fld_old_id"));
  // The default is 1 here, not 0, so option() would not do.
  if (f.num("fld_occurs") != 1) out << " occurs " << f.num("fld_occurs");
  // Looked up directly and not through name_of, so an id with no field leaves the option out
  // instead of printing "?0".
  auto like = n.fields.find(f.num("fld_like_id"));
  if (like != n.fields.end()) out << " like " << like->second;
  option(out, "doc", f.text("fld_doc"));
  option(out, "column", f.text("fld_col_name"));
  option(out, "flags", f.num("fld_flags"));
  option(out, "security", f.num("fld_sec"));
  out << "\n";
}

void print_keys(std::ostream& out, uint32_t obj, const Names& n) {
  DictRec k(dk_key);
  // Index numbers run from 1 without gaps; the first one not found ends the list.
  for (uint32_t index = 1;; index++) {
    // Both key parts are set again each round, because the buffer also receives the record that is
    // read.
    k.set_num("obj_id", obj);
    k.set_num("index_no", index);
    if (get_dict_key(0, k.data(), 1) < 0) break;
    uint32_t flags = k.num("key_flags");
    // Bit 1 is dups, 2 is db-only and 4 is compress, so flags 3 print as "dups", the fields, then
    // "db-only".
    out << "  key " << ((flags & 1) ? "dups" : "unique");
    for (uint32_t j = 0; j < k.num("num_fields") && j < 8; j++) {
      out << " " << name_of(n.fields, k.num("k_fld_id", int(j)));
      if (k.text("k_desc_flag", int(j)) == "Y") out << " desc";
    }
    // Must come after the fields: key_statement refuses a field that follows either word.
    out << ((flags & 2) ? " db-only" : "") << ((flags & 4) ? " compress" : "") << "\n";
  }
}

void print_object(std::ostream& out, const DictRec& o, const Names& n) {
  uint32_t id = o.num("obj_id");
  out << "object " << o.text("obj_name") << " id " << id << " type " << o.text("obj_type");
  option(out, "old-id", o.num("obj_old_id"));
  option(out, "file", o.text("obj_file"));
  if (!o.text("obj_version").empty()) out << " version " << quoted(o.text("obj_version"));
  option(out, "doc", o.text("obj_doc"));
  option(out, "group", o.text("obj_group"));
  option(out, "security", o.num("obj_sec"));
  // Quoted because a separator may be a blank or '#', which the parser would otherwise skip or
  // take as a comment.
  option(out, "separator", o.text("obj_sep"));
  if (o.text("obj_filler1") == "Y") out << " dict-object";
  out << "\n  record";
  DictRec r(dk_record);
  r.set_num("obj_id", id);
  start_dict_record(0, r.data(), 1);
  // The read runs on into the next object's records, so the id test is what ends this object's
  // list.
  while (next_dict_record(0, r.data()) >= 0 && r.num("obj_id") == id) {
    out << " " << name_of(n.fields, r.num("fld_id"));
  }
  out << "\n";
  print_keys(out, id, n);
}

void print_programs(std::ostream& out, const Names& n) {
  for (const DictRec& p : all_of(dk_prog_rel, 2)) {
    uint32_t id = p.num("prog_id");
    out << "program " << p.text("sys_name") << " " << p.text("prog_name") << " id " << id;
    DictRec u(dk_prog_obj);
    u.set_num("prog_id", id);
    bool first = true;
    start_dict_prog_obj(0, u.data(), 1);
    while (next_dict_prog_obj(0, u.data()) >= 0 && u.num("prog_id") == id) {
      // The word "uses" is printed once and the pairs follow it, as in "uses CUSTOMER 3 ORDERS 1".
      out << (first ? " uses " : " ") << name_of(n.objects, u.num("obj_id")) << " " << u.num("prog_flags");
      first = false;
    }
    out << "\n";
  }
}

void print_rest(std::ostream& out, const Names& n) {
  for (const DictRec& r : all_of(dk_obj_rel, 1))
    out << "relation " << name_of(n.objects, r.num("obj_id")) << " " << name_of(n.objects, r.num("to_obj_id"))
        << " " << quoted(r.text("from_relation")) << " " << quoted(r.text("to_relation")) << " "
        << r.num("from_index_no") << " " << r.num("to_index_no") << "\n";
  print_programs(out, n);
  for (const DictRec& d : all_of(dk_documentation, 1)) {
    // Prints the field's name when a field has this id, else the number. Both read back to the
    // same id, since check_docs turns the name into the field's id.
    auto f = n.fields.find(d.num("doc_id"));
    out << "doc " << d.num("doc_type") << " "
        << (f == n.fields.end() ? std::to_string(d.num("doc_id")) : f->second) << " "
        << d.num("doc_line_no") << " " << quoted(d.text("doc_line")) << "\n";
  }
}

}  // namespace

std::string dump_dictionary(const std::string& path) {
  // Both settings are made before the open and are not put back afterwards.
  dict_mask = dict_sel_all;
  dict_quiet = true;
  // Exactly one dictionary must be open, since all reads below use number 0.
  if (open_dictionary(path.c_str(), true) < 0 || dict_count() != 1)
    throw Refusal{0, "can't open dictionary '" + path + "': " + io_error_text(-1)};
  std::ostringstream out;
  if (*dict_version(0)) out << "version " << quoted(dict_version(0)) << "\n";
  std::vector<DictRec> fields = ascending_ids(dk_field, "fld_id");
  std::vector<DictRec> objects = ascending_ids(dk_object, "obj_id");
  Names n;
  // Both maps are complete before anything is printed, so a field can be like one with a higher
  // id.
  for (const DictRec& f : fields) n.fields[f.num("fld_id")] = f.text("fld_name");
  for (const DictRec& o : objects) n.objects[o.num("obj_id")] = o.text("obj_name");
  for (const DictRec& f : fields) print_field(out, f, n);
  for (const DictRec& o : objects) print_object(out, o, n);
  print_rest(out, n);
  close_dictionaries();
  return out.str();
}

}  // namespace kordict
