// The dictionary's access routines: the six workers (get, start, next,
// insert, update, delete) and one member of each family per kind.
#include "runtime/data/dictionary/dict_state.h"

namespace kor {

namespace dict {

// Finds, reads and changes dictionary records of each kind in the open dictionaries held by the
// shared state dicts(). Every file operation passes through call, which joins the kind's
// descriptor with the dictionary's handle and flags. A get or start with a negative index tries
// the dictionaries in order and makes the one that answers current; the other workers take a
// negative index as the current one. The key number set by a get or start is remembered per
// dictionary and kind, and next, insert, update and delete then use it. The named functions at the
// end are thin fronts for these workers.
int call(dict_kind kind, const open_dict& d, int op, uint32_t mode, void *buffer, int length,
         int key_no) {
  const dict_descriptor *desc = dict_descriptor_of(kind);
  if (!desc) {
    iserrno = st_bad_definition;
    return -1;
  }
  return file_call(op, d.flags | mode, d.handle[kind], buffer, length, desc->keys->data(), key_no,
                   *desc->segment);
}

namespace {

// One buffer per kind, shared by all dictionaries and callers: each read with a null buffer may
// replace what an earlier one of that kind left here.
unsigned char static_buffers[dict_kinds][144];

void *buffer_or_static(dict_kind kind, void *buffer) {
  return buffer ? buffer : dict_static_buffer(kind);
}

// The dictionary of an index (-1: the current one), when it is open and
// holds the kind's file; null otherwise with iserrno set.
open_dict *usable(int dict, dict_kind kind) {
  state& s = dicts();
  if (dict < 0) dict = s.current;
  // Also catches the case of no open dictionary, where a current index of 0 meets a count of 0.
  if (dict >= s.count) {
    iserrno = st_not_open;
    return nullptr;
  }
  // Set before the handle is tested, so a dictionary that lacks this kind's file still becomes
  // current although null is returned.
  s.current = dict;
  if (s.dicts[dict].handle[kind] < 0) {
    iserrno = st_not_open;
    return nullptr;
  }
  return &s.dicts[dict];
}

int read_length(dict_kind kind) { return dict_info(kind).buffer_length; }

int read_equal(dict_kind kind, open_dict& d, void *buffer) {
  return call(kind, d, op_read, 0, buffer, read_length(kind), d.index_no[kind]);
}

// The start's result is dropped, since both uses are followed by read_equal, whose result decides.
// The key number must be stored before that read, which takes it from index_no.
void start_first(dict_kind kind, open_dict& d, void *buffer, int key_no) {
  call(kind, d, op_start, mode_first, buffer, read_length(kind), key_no);
  d.index_no[kind] = key_no;
}

// A negative dict means the current dictionary here; there is no search. The result is that of the
// file call, not a dictionary index as get and next return.
int change(dict_kind kind, int dict, void *buffer, int op) {
  open_dict *d = usable(dict, kind);
  if (!d) return -1;
  return call(kind, *d, op, 0, buffer_or_static(kind, buffer), 0, d->index_no[kind]);
}

}  // namespace

}  // namespace dict

using namespace dict;

unsigned char *dict_static_buffer(dict_kind kind) { return static_buffers[kind]; }

// Returns the index of the dictionary that held the record, or -1. A key_no of 0 or less keeps the
// key number already remembered.
int get_dict_rec(dict_kind kind, int dict, void *buffer, int key_no) {
  buffer = buffer_or_static(kind, buffer);
  state& s = dicts();
  if (dict >= 0) {
    open_dict *d = usable(dict, kind);
    if (!d) return -1;
    // A start is made only to switch keys: with 2 remembered, key_no 2 reads at once, while key_no
    // 3 starts on key 3 first and remembers it.
    if (key_no > 0 && key_no != d->index_no[kind]) start_first(kind, *d, buffer, key_no);
    return read_equal(kind, *d, buffer) == 0 ? dict : -1;
  }
  for (int i = 0; i < s.count; i++) {
    open_dict& d = s.dicts[i];
    if (d.handle[kind] < 0) continue;
    if (key_no > 0) start_first(kind, d, buffer, key_no);
    if (read_equal(kind, d, buffer) == 0) {
      // Makes a following next with a negative index go on in the dictionary where the record was
      // found.
      s.current = i;
      return i;
    }
  }
  // A search that finds nothing does not restore the former current dictionary; negative indexes
  // mean dictionary 0 from here on.
  s.current = 0;
  return -1;
}

// Given a dictionary, the return value says only that it was usable, not how the start itself
// went. In a search the start's result does count: the first dictionary where it is 0 is chosen.
int start_dict_rec(dict_kind kind, int dict, void *buffer, int key_no) {
  buffer = buffer_or_static(kind, buffer);
  state& s = dicts();
  if (dict >= 0) {
    open_dict *d = usable(dict, kind);
    if (!d) return -1;
    if (key_no > 0) d->index_no[kind] = key_no;
    call(kind, *d, op_start, 0, buffer, read_length(kind), d->index_no[kind]);
    return dict;
  }
  for (int i = 0; i < s.count; i++) {
    open_dict& d = s.dicts[i];
    if (d.handle[kind] < 0) continue;
    // Stored before the call, which reads it back, and kept even in dictionaries where the start
    // fails.
    if (key_no > 0) d.index_no[kind] = key_no;
    if (call(kind, d, op_start, 0, buffer, read_length(kind), d.index_no[kind]) == 0) {
      s.current = i;
      return i;
    }
  }
  s.current = 0;
  return -1;
}

int next_dict_rec(dict_kind kind, int dict, void *buffer) {
  open_dict *d = usable(dict, kind);
  if (!d) return -1;
  int r = call(kind, *d, op_read, mode_next, buffer_or_static(kind, buffer), read_length(kind),
               d->index_no[kind]);
  // usable has just made the dictionary current, so this gives its real index even when dict was
  // negative.
  return r == 0 ? dicts().current : -1;
}

int insert_dict_rec(dict_kind kind, int dict, void *buffer) {
  return change(kind, dict, buffer, op_insert);
}
int update_dict_rec(dict_kind kind, int dict, void *buffer) {
  return change(kind, dict, buffer, op_update);
}
int delete_dict_rec(dict_kind kind, int dict, void *buffer) {
  return change(kind, dict, buffer, op_delete);
}

int dict_count() { return dicts().count; }
int dict_current() { return dicts().current; }
// The pointer is into the dictionary's own string, so it holds only as long as that string is
// unchanged. An index out of range gives an empty text.
const char *dict_path(int dict) {
  return dict >= 0 && dict < dicts().count ? dicts().dicts[dict].path.c_str() : "";
}
const char *dict_version(int dict) {
  return dict >= 0 && dict < dicts().count ? dicts().dicts[dict].version.c_str() : "";
}
uint32_t dict_flags(int dict) {
  return dict >= 0 && dict < dicts().count ? dicts().dicts[dict].flags : 0;
}
// An index out of range gives -1, which the callers here treat like a file that is not open.
int dict_handle(int dict, dict_kind kind) {
  return dict >= 0 && dict < dicts().count ? dicts().dicts[dict].handle[kind] : -1;
}

// The kinds searched over every dictionary.
#define KOR_DICT_FAMILY(name, kind)                                                            \
  int get_dict_##name(int dict, void *b, int key_no) { return get_dict_rec(kind, dict, b, key_no); } \
  int start_dict_##name(int dict, void *b, int key_no) {                                      \
    return start_dict_rec(kind, dict, b, key_no);                                             \
  }                                                                                            \
  int next_dict_##name(int dict, void *b) { return next_dict_rec(kind, dict, b); }
// These kinds get no insert, update or delete of their own; such changes go through the workers
// with the kind given.
KOR_DICT_FAMILY(object, dk_object)
KOR_DICT_FAMILY(field, dk_field)
KOR_DICT_FAMILY(record, dk_record)
KOR_DICT_FAMILY(key, dk_key)
KOR_DICT_FAMILY(documentation, dk_documentation)
#undef KOR_DICT_FAMILY

// The kinds that live in one dictionary: a negative index, or a
// dictionary without the file, answers -1 at once.
namespace {
// Keeps a negative index from starting the search in get_dict_rec and start_dict_rec. A refusal
// here neither sets iserrno nor moves the current dictionary, unlike one from usable.
bool one_dictionary(int dict, dict_kind kind) { return dict >= 0 && dict_handle(dict, kind) >= 0; }
}  // namespace

// The generated next skips that test, so there a negative index still means the current
// dictionary.
#define KOR_DICT_ONE(name, kind, get_key)                                                     \
  int get_dict_##name(int dict, void *b, int key_no) {                                        \
    return one_dictionary(dict, kind) ? get_dict_rec(kind, dict, b, get_key) : -1;            \
  }                                                                                            \
  int start_dict_##name(int dict, void *b, int key_no) {                                      \
    return one_dictionary(dict, kind) ? start_dict_rec(kind, dict, b, key_no) : -1;           \
  }                                                                                            \
  int next_dict_##name(int dict, void *b) { return next_dict_rec(kind, dict, b); }            \
  int insert_dict_##name(int dict, void *b) {                                                 \
    return one_dictionary(dict, kind) ? insert_dict_rec(kind, dict, b) : -1;                  \
  }
// The comma expression makes get use key 1 whatever key_no says, while start follows key_no. After
// a start on key 2, a get therefore starts again on key 1 before reading.
KOR_DICT_ONE(obj_rel, dk_obj_rel, (void(key_no), 1))
KOR_DICT_ONE(prog_rel, dk_prog_rel, key_no)
KOR_DICT_ONE(prog_obj, dk_prog_obj, key_no)
#undef KOR_DICT_ONE

int update_dict_prog_rel(int dict, void *b) {
  return one_dictionary(dict, dk_prog_rel) ? update_dict_rec(dk_prog_rel, dict, b) : -1;
}
int update_dict_prog_obj(int dict, void *b) {
  return one_dictionary(dict, dk_prog_obj) ? update_dict_rec(dk_prog_obj, dict, b) : -1;
}
// The deletes go straight to the worker, so a negative index deletes in the current dictionary,
// where the updates above answer -1.
int delete_dict_prog_rel(int dict, void *b) { return delete_dict_rec(dk_prog_rel, dict, b); }
int delete_dict_prog_obj(int dict, void *b) { return delete_dict_rec(dk_prog_obj, dict, b); }

}  // namespace kor
