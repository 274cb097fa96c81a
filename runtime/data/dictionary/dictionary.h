// The data dictionary: up to three dictionaries open at once (a user, a
// distribution and the main dictionary), each a set of record-manager
// files sharing one path prefix, and the routines that read and change
// their records.  Lookups that name no dictionary (index -1) search them
// in the order they were opened, so an earlier dictionary hides the same
// entry of a later one.
//
// Every get, start and next takes a record buffer (null: the kind's own
// static buffer) and answers with the index of the dictionary that had
// the record, or -1 with the driver's status in iserrno.
#pragma once
#include <cstdint>

#include "runtime/data/dictionary/dict_records.h"

namespace kor {

inline constexpr int max_dictionaries = 3;
inline constexpr size_t dict_path_max = 259;

// The files the next open selects (dict_sel_* bits; initially the
// default five), and a flag that makes a failing objects file answer -1
// instead of ending the program; every open clears it.
extern uint32_t dict_mask;
extern bool dict_quiet;

// With a path: that dictionary.  Without one (null or empty): those named
// by KORUSRDICT, KORDISTDICT and KORDICT, each one set, in that order,
// while the earlier ones opened.  0, or -1.
int open_dictionary(const char *path, bool readonly);
// One dictionary; 0 when it opened or was open already, -1 otherwise.
int open_dict_files(const char *path, bool readonly);
void close_dictionaries();

// State of the open dictionaries.
int dict_count();
int dict_current();
const char *dict_path(int dict);
const char *dict_version(int dict);
uint32_t dict_flags(int dict);
int dict_handle(int dict, dict_kind kind);  // -1: not open
unsigned char *dict_static_buffer(dict_kind kind);

// The workers of each family.
int get_dict_rec(dict_kind kind, int dict, void *buffer, int key_no);
int start_dict_rec(dict_kind kind, int dict, void *buffer, int key_no);
int next_dict_rec(dict_kind kind, int dict, void *buffer);
int insert_dict_rec(dict_kind kind, int dict, void *buffer);
int update_dict_rec(dict_kind kind, int dict, void *buffer);
int delete_dict_rec(dict_kind kind, int dict, void *buffer);

#define KOR_DICT_FAMILY(name)                                    \
  int get_dict_##name(int dict, void *buffer, int key_no);       \
  int start_dict_##name(int dict, void *buffer, int key_no);     \
  int next_dict_##name(int dict, void *buffer);
KOR_DICT_FAMILY(object)
KOR_DICT_FAMILY(field)
KOR_DICT_FAMILY(record)
KOR_DICT_FAMILY(key)
KOR_DICT_FAMILY(obj_rel)
KOR_DICT_FAMILY(prog_rel)
KOR_DICT_FAMILY(prog_obj)
KOR_DICT_FAMILY(documentation)
#undef KOR_DICT_FAMILY

int insert_dict_obj_rel(int dict, void *buffer);
int insert_dict_prog_rel(int dict, void *buffer);
int update_dict_prog_rel(int dict, void *buffer);
int delete_dict_prog_rel(int dict, void *buffer);
int insert_dict_prog_obj(int dict, void *buffer);
int update_dict_prog_obj(int dict, void *buffer);
int delete_dict_prog_obj(int dict, void *buffer);

}  // namespace kor
