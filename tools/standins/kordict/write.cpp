// Writing a checked description as a dictionary: every record made with
// the dictionary's own record layouts and written through file_call into
// files built in a directory of their own beside the target, which then
// replace the target's files whole.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>

#include "runtime/base/dates/dates.h"
#include "runtime/base/install/user.h"
#include "runtime/base/values/type_word.h"
#include "runtime/data/dictionary/dict_records.h"
#include "tools/standins/kordict/description.h"

namespace kordict {

namespace {

using namespace kor;
namespace fs = std::filesystem;

// Turns a description held in memory into the files of a dictionary, or into one flat file of its
// object records. For a dictionary the whole list of records is built first, with names resolved
// to ids through one lookup table. The records are then inserted into files opened in a scratch
// directory, and these are renamed over the target's files once all the writing has worked. Errors
// travel back as text, an empty string meaning success. Every name used as a reference must exist
// in the description, since the map lookups throw on an unknown one.
const dict_kind all_kinds[] = {dk_object,  dk_field,    dk_record,   dk_key,
                               dk_obj_rel, dk_prog_rel, dk_prog_obj, dk_documentation};

// The date, time and user every record carries.
struct Stamp {
  uint32_t date = 0, time = 0;
  std::string user;
};

// When SOURCE_DATE_EPOCH is set and not empty it fixes the moment and is broken down as UTC, so
// the date and time come out the same whatever the local time zone. Otherwise the current local
// time is used.
Stamp stamp_now() {
  Stamp s;
  const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
  std::time_t t = epoch && *epoch ? std::time_t(std::strtoll(epoch, nullptr, 10)) : std::time(nullptr);
  std::tm tm{};
  if (epoch && *epoch) gmtime_r(&t, &tm);
  else localtime_r(&t, &tm);
  // tm_mon counts from 0 and tm_year from 1900, hence the two corrections. A negative result
  // becomes 0, as the cast to unsigned would turn it into a huge number.
  s.date = uint32_t(std::max(0, date_make(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900)));
  // Seconds since midnight: 13:05:09 gives 46800 + 300 + 9 = 47109.
  s.time = uint32_t(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
  s.user = login_name().substr(0, 8);
  return s;
}

// The open files of the dictionary being written.
class Writer {
 public:
  explicit Writer(const std::string& prefix) : prefix_(prefix) {}
  // May follow an explicit close(), which leaves every handle at -1 and so makes a second call do
  // nothing.
  ~Writer() { close(); }

  // Stops at the first file that fails. Handles not reached stay -1, so close() passes over them.
  std::string open_all() {
    for (dict_kind k : all_kinds) {
      const dict_descriptor *d = dict_descriptor_of(k);
      // The name given to the open has no extension; file_names expects the same name with .btr
      // added.
      std::string name = prefix_ + dict_info(k).suffix + "4";
      if (!d) return "internal error defining '" + name + "'";
      handle_[k] = file_call(op_open, flag_local | open_create, 0, const_cast<char *>(name.c_str()),
                             d->record_length, d->keys->data(), int(d->keys->size()), *d->segment);
      if (handle_[k] < 0) return "can't create '" + name + "': " + io_error_text(-1);
    }
    return "";
  }
  // Needs a successful open_all() first, because the record's own kind picks the handle and the
  // descriptor.
  std::string insert(DictRec& r) {
    const dict_descriptor *d = dict_descriptor_of(r.kind());
    if (file_call(op_insert, flag_local, handle_[r.kind()], r.data(), 0, d->keys->data(), 1,
                  *d->segment) == 0)
      return "";
    return std::string("can't write a record of '") + dict_info(r.kind()).suffix + "': " + io_error_text(-1);
  }
  void close() {
    for (dict_kind k : all_kinds) {
      if (handle_[k] < 0) continue;
      const dict_descriptor *d = dict_descriptor_of(k);
      file_call(op_close, flag_local, handle_[k], nullptr, 0, d->keys->data(), 1, *d->segment);
      handle_[k] = -1;
    }
  }

 private:
  std::string prefix_;
  // Indexed by dict_kind; -1 means not open.
  int handle_[dict_kinds] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// Sorts pointers, not copies, so the description keeps its order and must outlive the result.
// Items with equal ids come out in no fixed order.
template <class T>
std::vector<const T *> by_id(const std::vector<T>& items) {
  std::vector<const T *> out;
  for (const T& t : items) out.push_back(&t);
  std::sort(out.begin(), out.end(), [](const T *a, const T *b) { return a->id < b->id; });
  return out;
}

struct Ids {
  // Points into the description's own fields, so the table is valid only while that vector is
  // unchanged.
  std::map<std::string, const Field *> fields;
  std::map<std::string, int> objects;
};

// The prefix picks the layout's own members: "fld" sets fld_date, fld_time and fld_user.
void stamp(DictRec& r, const char *prefix, const Stamp& s) {
  std::string p = prefix;
  r.set_num((p + "_date").c_str(), s.date);
  r.set_num((p + "_time").c_str(), s.time);
  r.set_text((p + "_user").c_str(), s.user);
}

std::vector<DictRec> field_records(const Description& d, const Ids& ids, const Stamp& s) {
  std::vector<DictRec> out;
  for (const Field *f : by_id(d.fields)) {
    DictRec r(dk_field);
    r.set_text("fld_name", f->name);
    r.set_num("fld_id", uint32_t(f->id));
    r.set_num("fld_old_id", uint32_t(f->old_id));
    // 0 stands for a field that is like no other.
    r.set_num("fld_like_id", f->like.empty() ? 0 : uint32_t(ids.fields.at(f->like)->id));
    r.set_num("fld_size", uint32_t(value_size(f->type)));
    r.set_num("fld_desc", f->type);
    r.set_text("fld_type", std::string(1, f->letter));
    r.set_num("fld_sec", uint32_t(f->security));
    r.set_num("fld_occurs", uint32_t(f->occurs));
    r.set_text("fld_doc", f->doc);
    r.set_text("fld_col_name", f->column);
    r.set_num("fld_flags", uint32_t(f->flags));
    stamp(r, "fld", s);
    out.push_back(r);
  }
  return out;
}

DictRec object_record(const Object& o, int size, const Stamp& s) {
  DictRec r(dk_object);
  r.set_text("obj_name", o.name);
  r.set_num("obj_id", uint32_t(o.id));
  r.set_num("obj_old_id", uint32_t(o.old_id));
  r.set_text("obj_doc", o.doc);
  r.set_num("obj_recsize", uint32_t(size));
  r.set_num("obj_sec", uint32_t(o.security));
  r.set_text("obj_file", o.file);
  r.set_text("obj_group", o.group);
  r.set_text("obj_version", o.version);
  r.set_text("obj_type", std::string(1, o.type));
  r.set_text("obj_sep", o.separator);
  r.set_text("obj_filler1", o.dict_object ? "Y" : "");
  stamp(r, "obj", s);
  return r;
}

// index counts from 1. The flags add up, so a key with dups and compress but not db_only gets 1 +
// 4 = 5.
DictRec key_record(const Object& o, int index, const Key& k, const Ids& ids) {
  DictRec r(dk_key);
  r.set_num("obj_id", uint32_t(o.id));
  r.set_num("index_no", uint32_t(index));
  r.set_num("key_flags", (k.dups ? 1u : 0u) | (k.db_only ? 2u : 0u) | (k.compress ? 4u : 0u));
  r.set_num("num_fields", uint32_t(k.fields.size()));
  // All eight slots are written, used or not: a key of two fields has id 0 and an empty flag in
  // slots 2 to 7.
  for (int j = 0; j < 8; j++) {
    bool used = j < int(k.fields.size());
    r.set_num("k_fld_id", used ? uint32_t(ids.fields.at(k.fields[size_t(j)].first)->id) : 0, j);
    r.set_text("k_desc_flag", used ? (k.fields[size_t(j)].second ? "Y" : "N") : "", j);
  }
  return r;
}

// The object's record entries in record order (into out when given);
// the record's size.
int record_entries(const Object& o, const Ids& ids, std::vector<DictRec> *out) {
  int offset = 0;
  for (const auto& [name, line] : o.record) {
    const Field *f = ids.fields.at(name);
    DictRec r(dk_record);
    r.set_num("obj_id", uint32_t(o.id));
    r.set_num("fld_id", uint32_t(f->id));
    r.set_num("rec_offset", uint32_t(offset));
    if (out) out->push_back(r);
    // An array takes its element size times its occurrences. With a 4-byte field, then a 10-byte
    // field occurring 3 times, then a 2-byte field, the offsets are 0, 4 and 34 and the size
    // returned is 36.
    offset += value_size(f->type) * f->occurs;
  }
  return offset;
}

// The records of every object: its object record, its record entries
// in record order and its keys.
void object_records(const Description& d, const Ids& ids, const Stamp& s,
                     std::vector<DictRec>& out) {
  for (const Object *o : by_id(d.objects)) {
    // The entries go into the list ahead of the object record, because adding them up is what
    // yields the size that record stores.
    int size = record_entries(*o, ids, &out);
    out.push_back(object_record(*o, size, s));
    for (size_t k = 0; k < o->keys.size(); k++) out.push_back(key_record(*o, int(k + 1), o->keys[k], ids));
  }
}

void relation_records(const Description& d, const Ids& ids, std::vector<DictRec>& out) {
  std::vector<const Relation *> rel;
  for (const Relation& r : d.relations) rel.push_back(&r);
  // A stable sort, so relations that start from the same object keep the order they have in the
  // description.
  std::stable_sort(rel.begin(), rel.end(), [&](const Relation *a, const Relation *b) {
    return ids.objects.at(a->from) < ids.objects.at(b->from);
  });
  for (const Relation *x : rel) {
    DictRec r(dk_obj_rel);
    r.set_num("obj_id", uint32_t(ids.objects.at(x->from)));
    r.set_num("to_obj_id", uint32_t(ids.objects.at(x->to)));
    r.set_text("from_relation", std::string(1, x->from_rel));
    r.set_text("to_relation", std::string(1, x->to_rel));
    r.set_num("from_index_no", uint32_t(x->from_index));
    r.set_num("to_index_no", uint32_t(x->to_index));
    out.push_back(r);
  }
}

void program_records(const Description& d, const Ids& ids, std::vector<DictRec>& out) {
  for (const Program *p : by_id(d.programs)) {
    DictRec r(dk_prog_rel);
    r.set_text("prog_name", p->name);
    r.set_text("sys_name", p->sys);
    r.set_num("prog_id", uint32_t(p->id));
    out.push_back(r);
    // Sorted as a copy, since the description is const.
    std::vector<Use> uses = p->uses;
    std::sort(uses.begin(), uses.end(),
              [&](const Use& a, const Use& b) { return ids.objects.at(a.object) < ids.objects.at(b.object); });
    for (const Use& u : uses) {
      DictRec po(dk_prog_obj);
      po.set_num("prog_id", uint32_t(p->id));
      po.set_num("obj_id", uint32_t(ids.objects.at(u.object)));
      po.set_num("prog_flags", uint32_t(u.flags));
      out.push_back(po);
    }
  }
}

void doc_records(const Description& d, std::vector<DictRec>& out) {
  std::vector<const Doc *> docs;
  for (const Doc& x : d.docs) docs.push_back(&x);
  std::sort(docs.begin(), docs.end(), [](const Doc *a, const Doc *b) {
    // Compares type first, then id, then line number, which keeps the lines of one text together
    // and in sequence.
    return std::tie(a->type, a->id, a->line_no) < std::tie(b->type, b->id, b->line_no);
  });
  for (const Doc *x : docs) {
    DictRec r(dk_documentation);
    r.set_num("doc_type", uint32_t(x->type));
    r.set_num("doc_id", uint32_t(x->id));
    r.set_num("doc_line_no", uint32_t(x->line_no));
    r.set_text("doc_line", x->text);
    out.push_back(r);
  }
}

Ids ids_of(const Description& d) {
  Ids ids;
  // A repeated name would leave the last field in the table, as the assignment overwrites.
  for (const Field& f : d.fields) ids.fields[f.name] = &f;
  for (const Object& o : d.objects) ids.objects[o.name] = o.id;
  return ids;
}

std::vector<DictRec> all_records(const Description& d) {
  Ids ids = ids_of(d);
  // Taken once, so all field and object records of one run carry the same moment.
  Stamp s = stamp_now();
  std::vector<DictRec> out = field_records(d, ids, s);
  object_records(d, ids, s, out);
  relation_records(d, ids, out);
  program_records(d, ids, out);
  doc_records(d, out);
  return out;
}

// The version file, one line through the text-file driver.
std::string write_version(const std::string& file, const std::string& version) {
  descriptor_segment *seg = dict_version_descriptor();
  if (!seg) return "internal error defining '" + file + "'";
  int h = file_call(op_open, flag_local | open_create, 0, const_cast<char *>(file.c_str()),
                    dict_version_length, nullptr, 0, *seg);
  if (h < 0) return "can't create '" + file + "': " + io_error_text(-1);
  std::string line = version;
  // Brings the line to the exact record length: a short version is padded with blanks, a long one
  // is cut.
  line.resize(dict_version_length, ' ');
  int r = file_call(op_insert, flag_local, h, line.data(), dict_version_length, nullptr, 0, *seg);
  // The message is made before the close below, which runs whether or not the insert worked.
  std::string err = r < 0 ? "can't write '" + file + "': " + io_error_text(-1) : "";
  file_call(op_close, flag_local, h, nullptr, 0, nullptr, 0, *seg);
  return err;
}

std::string write_files(const Description& d, const std::string& prefix) {
  // Built before any file is opened, so a name that fails to resolve throws before the Writer
  // exists.
  std::vector<DictRec> records = all_records(d);
  Writer w(prefix);
  std::string err = w.open_all();
  for (size_t i = 0; err.empty() && i < records.size(); i++) err = w.insert(records[i]);
  // The files must be closed before the caller renames them. The version file is written only when
  // every insert has succeeded.
  w.close();
  if (err.empty()) err = write_version(prefix + "-dict.ver", d.version);
  return err;
}

// The nine file names of a dictionary at prefix.
std::vector<std::string> file_names(const std::string& name) {
  std::vector<std::string> out;
  for (dict_kind k : all_kinds) out.push_back(name + dict_info(k).suffix + "4.btr");
  out.push_back(name + "-dict.ver");
  return out;
}

}  // namespace

std::string write_dictionary(const Description& d, const std::string& path) {
  fs::path target(path);
  // A bare name has no parent path and means the current directory. A path ending in a slash has
  // no file name and is refused below.
  std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
  std::string name = target.filename().string();
  if (name.empty()) return "no dictionary name in '" + path + "'";
  // The scratch directory lies beside the target because rename cannot move a file across file
  // systems. mkdtemp fills in the X's within this same string, which then names the real
  // directory.
  std::string work = dir + "/." + name + "-kordictXXXXXX";
  if (!mkdtemp(work.data())) return "can't create a directory in '" + dir + "': " + std::strerror(errno);
  std::string err = write_files(d, work + "/" + name);
  for (const std::string& f : file_names(name)) {
    if (!err.empty()) break;
    if (std::rename((work + "/" + f).c_str(), (dir + "/" + f).c_str()) != 0)
      err = "can't replace '" + dir + "/" + f + "': " + std::strerror(errno);
  }
  std::error_code ec;
  // Runs after success and failure alike. The error_code form does not throw, and a failed removal
  // leaves the result as it is.
  fs::remove_all(work, ec);
  return err;
}

std::string write_distribution(const Description& d, const std::string& path) {
  Ids ids = ids_of(d);
  Stamp s = stamp_now();
  std::string bytes;
  for (const Object *o : by_id(d.objects)) {
    // With a null list record_entries only adds up the size, as this file holds object records
    // alone.
    DictRec r = object_record(*o, record_entries(*o, ids, nullptr), s);
    bytes.append(reinterpret_cast<const char *>(r.data()), size_t(r.size()));
    bytes += '\n';
  }
  // The suffix is joined straight to the path: "lib/abc" gives "lib/abcO4.dat". The temporary name
  // shares its directory, so the rename replaces the target in one step.
  std::string target = path + "O4.dat", work = target + ".XXXXXX";
  int fd = mkstemp(work.data());
  if (fd < 0) return "can't create '" + work + "': " + std::strerror(errno);
  bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  // close() stands first so that it runs even when the write fell short.
  ok = close(fd) == 0 && ok;
  // mkstemp creates the file for its owner only; this lets others read it.
  if (ok) chmod(work.c_str(), 0644);
  if (!ok || std::rename(work.c_str(), target.c_str()) != 0) {
    std::string err = "can't write '" + target + "': " + std::strerror(errno);
    std::remove(work.c_str());
    return err;
  }
  return "";
}

}  // namespace kordict
