// The compiler's reads and writes of dictionary records through the
// dictionary layer: fields, objects, keys and record entries by their
// keys, documentation lines, and the register and program-object records
// of the cross-reference.
#include "compiler/objects/dict_reader.h"

#include "runtime/base/services/screen.h"
#include "runtime/data/data_hooks.h"
#include "runtime/data/dictionary/dictionary.h"

namespace kor {

namespace {

// Each lookup fills the key parts of a DictRec, passes its buffer to the dictionary layer with a
// key number, and reads the answer from the same record. The layer's get, start and next calls
// answer with a dictionary number, so success means getting back the number asked for, while
// inserts, updates and deletes report success as 0. The set of open dictionaries is shared state:
// files are selected, then opened, before records can be read.
constexpr int kKey1 = 1, kKey2 = 2;
constexpr std::size_t kNameMax = 30, kProgNameMax = 10, kSysNameMax = 14;
constexpr std::uint32_t kNoProgramId = 0x7FFF;

// Empty text gives 0, which lets a caller tell a missing code from a real character.
char first_char(const DictRec& r, const char *name) {
  std::string s = r.text(name);
  return s.empty() ? 0 : s[0];
}

// Keeps what stands before the first space: "CUST NO" gives "CUST", and text starting with a space
// gives an empty column.
std::string column_text(const std::string& s) {
  std::size_t end = s.find(' ');
  return end == std::string::npos ? s : s.substr(0, end);
}

// The dictionary number is passed in separately because the record does not supply it; a missing
// type letter becomes a space.
void take_field(const DictRec& r, int dict, DictField& out) {
  out.dict = dict;
  out.name = r.text("fld_name");
  out.id = r.num("fld_id");
  out.type = static_cast<type_word>(r.num("fld_desc"));
  char letter = first_char(r, "fld_type");
  out.letter = letter ? letter : ' ';
  out.size = static_cast<int>(r.num("fld_size"));
  out.occurs = static_cast<int>(r.num("fld_occurs"));
  out.flags = static_cast<std::uint16_t>(r.num("fld_flags"));
  out.column = column_text(r.text("fld_col_name"));
  out.old_id = r.num("fld_old_id");
  out.security = static_cast<int>(r.num("fld_sec"));
  out.doc = r.text("fld_doc");
}

// A negative dict accepts an answer from whichever dictionary had the record: got 2 passes for
// dict -1 but fails for dict 1.
bool found_in(int got, int dict) { return got >= 0 && (dict < 0 || got == dict); }

// Lookup and insert both build their key here, so a long name is cut to the same 10 or 14
// characters each time and still matches.
DictRec program_key(const std::string& program, const std::string& system) {
  DictRec r(dk_prog_rel);
  r.set_text("prog_name", program.substr(0, kProgNameMax));
  r.set_text("sys_name", system.substr(0, kSysNameMax));
  return r;
}

DictRec program_object_key(std::uint32_t program_id, std::uint32_t object_id) {
  DictRec r(dk_prog_obj);
  r.set_num("prog_id", program_id);
  r.set_num("obj_id", object_id);
  return r;
}

}  // namespace

// The mask is assigned afresh, so nothing from an earlier selection survives; the cross-reference
// files are added only on request.
void select_dictionary_files(bool xref) {
  dict_mask = dict_sel_default | dict_sel_version;
  if (xref) dict_mask |= dict_sel_obj_rel | dict_sel_prog_rel | dict_sel_prog_obj;
}

// An empty path is handed on as a null pointer. There is no status to test: a failure is displayed
// and goes to data_prog_exit.
void open_dictionary_files(const std::string& path, bool writable) {
  if (open_dictionary(path.empty() ? nullptr : path.c_str(), !writable) == 0) return;
  screen().display_message_fmt("Can't open/access dictionary '%s' error %d", path.c_str(),
                               int(iserrno));
  data_prog_exit(-1);
}

void close_dictionary_files() { close_dictionaries(); }
int dictionary_count() { return dict_count(); }
std::string dictionary_path(int dict) { return dict_path(dict); }
std::string dictionary_version(int dict) { return dict_version(dict); }
std::string last_status_text(int code) { return io_error_text(code); }

bool read_field_by_name(int dict, const std::string& name, DictField& out) {
  DictRec r(dk_field);
  r.set_text("fld_name", name.substr(0, kNameMax));
  int got = get_dict_field(dict, r.data(), kKey1);
  if (!found_in(got, dict)) return false;
  // Takes got, not dict, since dict may be -1 and the field must record the dictionary that really
  // holds it.
  take_field(r, got, out);
  return true;
}

bool read_field_by_id(int dict, std::uint32_t id, DictField& out) {
  // Unlike the name lookup, an id is never searched for across dictionaries, so a negative number
  // is refused here.
  if (dict < 0 || dict >= dict_count()) return false;
  DictRec r(dk_field);
  r.set_num("fld_id", id);
  if (get_dict_field(dict, r.data(), kKey2) != dict) return false;
  take_field(r, dict, out);
  return true;
}

// Searches with dictionary -1 and records the number that answered; out is untouched when nothing
// is found.
bool read_object_by_name(const std::string& name, DictObject& out) {
  if (dict_count() == 0) return false;
  DictRec r(dk_object);
  r.set_text("obj_name", name.substr(0, kNameMax));
  int dict = get_dict_object(-1, r.data(), kKey1);
  if (dict < 0) return false;
  out.dict = dict;
  out.name = r.text("obj_name");
  out.file = r.text("obj_file");
  out.doc = r.text("obj_doc");
  out.id = r.num("obj_id");
  out.record_size = r.num("obj_recsize");
  out.type = first_char(r, "obj_type");
  out.version = first_char(r, "obj_version");
  out.separator = first_char(r, "obj_sep");
  out.dict_flag = first_char(r, "obj_filler1") == 'Y';
  out.security = static_cast<int>(r.num("obj_sec"));
  return true;
}

bool read_key(int dict, std::uint32_t object_id, int index, DictKey& out) {
  DictRec r(dk_key);
  r.set_num("obj_id", object_id);
  r.set_num("index_no", static_cast<std::uint32_t>(index));
  if (get_dict_key(dict, r.data(), kKey1) != dict) return false;
  out.flags = r.num("key_flags");
  out.field_count = r.num("num_fields");
  // All eight slots are copied whatever field_count says, so callers must use the count to know
  // which ones matter.
  for (int j = 0; j < 8; ++j) {
    out.field_id[j] = r.num("k_fld_id", j);
    out.descending[j] = r.text("k_desc_flag", j) == "Y";
  }
  return true;
}

std::vector<DictRecordEntry> read_object_record(int dict, std::uint32_t object_id) {
  std::vector<DictRecordEntry> out;
  DictRec r(dk_record);
  r.set_num("obj_id", object_id);
  r.set_num("rec_offset", 0);
  // The start call only positions at offset 0 or above; the first entry comes from the next call.
  // The loop must compare obj_id, because reading on would run into the following object's
  // entries.
  if (start_dict_record(dict, r.data(), kKey1) != dict) return out;
  while (next_dict_record(dict, r.data()) == dict && r.num("obj_id") == object_id)
    out.push_back({r.num("fld_id"), r.num("rec_offset")});
  return out;
}

bool record_holds(int dict, std::uint32_t object_id, std::uint32_t field_id) {
  return record_offset(dict, object_id, field_id) >= 0;
}

// Offset 0 is a valid position, so absence is -1 and record_holds tests for >= 0.
int record_offset(int dict, std::uint32_t object_id, std::uint32_t field_id) {
  DictRec r(dk_record);
  r.set_num("fld_id", field_id);
  r.set_num("obj_id", object_id);
  if (get_dict_record(dict, r.data(), kKey2) != dict) return -1;
  return static_cast<int>(r.num("rec_offset"));
}

std::string read_documentation(int dict, int kind, std::uint32_t id) {
  DictRec r(dk_documentation);
  r.set_num("doc_type", static_cast<std::uint32_t>(kind));
  r.set_num("doc_id", id);
  r.set_num("doc_line_no", 0);
  if (get_dict_documentation(dict, r.data(), kKey1) != dict) return "";
  return r.text("doc_line");
}

std::vector<std::string> read_documentation_lines(int dict, int kind, std::uint32_t id) {
  std::vector<std::string> lines;
  DictRec r(dk_documentation);
  r.set_num("doc_type", static_cast<std::uint32_t>(kind));
  r.set_num("doc_id", id);
  r.set_num("doc_line_no", 0);
  if (start_dict_documentation(dict, r.data(), kKey1) != dict) return lines;
  // Both type and id are checked, since the sequence continues into other items' documentation
  // once this one's lines end.
  while (next_dict_documentation(dict, r.data()) == dict && r.num("doc_type") == static_cast<std::uint32_t>(kind) &&
         r.num("doc_id") == id)
    lines.push_back(r.text("doc_line"));
  return lines;
}

int find_program_id(int dict, const std::string& program, const std::string& system) {
  DictRec r = program_key(program, system);
  if (get_dict_prog_rel(dict, r.data(), kKey1) != dict) return -1;
  return static_cast<int>(r.num("prog_id"));
}

// Positions by id from 0 and takes the first record. A first id of 12 returns 12, while no record,
// an id of 0, or one at or above 0x7FFF returns 0x7FFF.
std::uint32_t lowest_program_id(int dict) {
  DictRec r(dk_prog_rel);
  r.set_num("prog_id", 0);
  if (start_dict_prog_rel(dict, r.data(), kKey2) != dict) return kNoProgramId;
  if (next_dict_prog_rel(dict, r.data()) != dict) return kNoProgramId;
  std::uint32_t id = r.num("prog_id");
  return id > 0 && id < kNoProgramId ? id : kNoProgramId;
}

bool insert_program(int dict, const std::string& program, const std::string& system,
                    std::uint32_t id) {
  DictRec r = program_key(program, system);
  r.set_num("prog_id", id);
  return insert_dict_prog_rel(dict, r.data()) == 0;
}

bool drop_program_objects(int dict, std::uint32_t program_id) {
  for (;;) {
    // Every pass starts again from object id 0 with a fresh key, so the search never depends on a
    // position left at a deleted record. It ends when the next record belongs to another program;
    // after a failed delete, earlier deletions remain.
    DictRec r = program_object_key(program_id, 0);
    if (start_dict_prog_obj(dict, r.data(), kKey1) != dict) return true;
    if (next_dict_prog_obj(dict, r.data()) != dict || r.num("prog_id") != program_id) return true;
    if (delete_dict_prog_obj(dict, r.data()) != 0) return false;
  }
}

bool write_program_object(int dict, std::uint32_t program_id, std::uint32_t object_id,
                          std::uint32_t usage) {
  DictRec r = program_object_key(program_id, object_id);
  if (get_dict_prog_obj(dict, r.data(), kKey1) == dict) {
    // Usage bits accumulate: stored 1 with new usage 4 becomes 5, so repeated calls never clear a
    // recorded use.
    r.set_num("prog_flags", r.num("prog_flags") | usage);
    return update_dict_prog_obj(dict, r.data()) == 0;
  }
  // The key is built again so that the insert carries nothing over from the failed lookup.
  r = program_object_key(program_id, object_id);
  r.set_num("prog_flags", usage);
  return insert_dict_prog_obj(dict, r.data()) == 0;
}

// Returns -1 for no record, keeping that apart from a record whose flags are 0.
int program_object_usage(int dict, std::uint32_t program_id, std::uint32_t object_id) {
  DictRec r = program_object_key(program_id, object_id);
  if (get_dict_prog_obj(dict, r.data(), kKey1) != dict) return -1;
  return static_cast<int>(r.num("prog_flags"));
}

}  // namespace kor
