// The query model: one parsed enquiry as a small graph of records of the
// static work area.  One query_header per query (the main query and each
// sub-query), one query_object per object a query reads or writes, one
// query_field per field or calculated column, and the list nodes beside
// them.  Every record is taken zero-filled with bss_alloc and lives until
// the program ends; nothing is freed one by one.
//
// Lists are singly linked through a member of the record itself, and a
// record may sit in several lists at once: a field is in h_fields,
// perhaps in h_selected, in its object's o_fields chain and in a join
// ring.  Readers rely on these invariants: h_selected lists the fields
// with f_flags 0x0002 first, in column order, then (for queries with
// aggregates) the hidden fields used inside aggregate arguments without
// that bit; h_xtrsize covers the flagged prefix only and h_rowsize the
// whole list; every dictionary field that survives parsing has an
// f_object; f_join rings are closed.
#pragma once
#include <cstdint>
#include <new>

#include "runtime/data/file_driver.h"
#include "sql/runner/run/bss.h"

namespace kor::sql {

struct query_op;  // one operation of an expression compiled at run time
struct query_header;
struct query_object;
struct query_field;

inline constexpr int kQueryNameMax = 30;  // names compare on this many characters
inline constexpr int kTitleSize = 80;     // f_title: at most 79 characters

struct field_list {
  field_list *fl_next;
  query_field *fl_field;
  int32_t fl_spare;  // room for one more word; nothing uses it
};

// A range of a key field for the current index.
struct key_range {
  query_op *kr_low;   // a literal, or null: open
  query_op *kr_high;
  uint16_t kr_flags;  // below
  key_range *kr_next; // next range in ascending order
};
inline constexpr uint16_t KR_LOW_INCLUSIVE = 0x1, KR_HIGH_INCLUSIVE = 0x2, KR_EQUAL = 0x3;

struct key_part {
  key_part *kp_next;
  query_field *kp_field;
  uint8_t kp_descending;  // 1: the dictionary marks the key field descending
};

// One index of an ISAM object, in index-number order.
struct query_index {
  query_index *qi_next;
  key_part *qi_parts;  // in key order
  uint8_t qi_number;
  uint8_t qi_unique;   // 1 when the dictionary's key_flags bit 0 is clear
};

struct aggregate_entry {
  aggregate_entry *ag_next;
  uint32_t ag_token;    // the verb-table code of the function
  uint8_t ag_distinct;
  uint16_t ag_type;     // type_word of the result
  void *ag_accumulator; // a double, or an alpha buffer of the static work area
  int32_t ag_count;
  query_op *ag_arg;     // null for COUNT and COUNT(*)
};

struct query_header {
  query_header *h_parent;      // enclosing query of a sub-query
  query_header *h_headers;     // next header of the enquiry (a sub-query after its parent)
  unsigned char *h_outbuf;     // current output row, h_rowsize bytes
  unsigned char *h_prev_outbuf;
  query_object *h_objects;     // new objects at the head; the planner relinks them
  query_object *h_into_objects;
  query_field *h_fields;       // every field, newest first, through f_next
  query_field *h_selected;     // the select list, through f_selected
  query_field *h_into_fields;
  field_list *h_group;
  query_op *h_where;
  query_op *h_having;
  field_list *h_order;
  field_list *h_sorted;
  aggregate_entry *h_aggregates;
  query_op *h_assign;
  char *h_xtrname;
  int32_t h_numrecs;
  int16_t h_nobjects;          // objects in FROM (1 for UPDATE and DELETE)
  uint16_t h_flags;            // H_* below
  int16_t h_xtrsize;
  int16_t h_rowsize;
  int16_t h_fd;
  int16_t h_sortfd;            // -1: none
  char *h_sortname;
};
inline constexpr uint16_t H_SELECT = 0x0001, H_INSERT = 0x0002, H_UPDATE = 0x0004,
                          H_DELETE = 0x0008, H_DISTINCT = 0x0010, H_SELECT_ALL = 0x0020,
                          H_NOT_GROUPED = 0x0040, H_CORRELATED = 0x0080, H_ON_INDEX = 0x0100;

struct query_object {
  char *o_name;               // alias, else dictionary name; at most 30 characters
  query_object *o_next;
  int32_t o_desc;             // offset of its object_desc in the descriptor segment, -1: none
  query_field *o_fields;      // the object's fields, through f_fldobj
  char *o_file;
  query_index *o_indexes;     // ISAM objects only
  key_desc *o_keydesc;        // types I and M: o_nkeys key descriptions
  unsigned char *o_record;    // o_recsize bytes
  query_field *o_select_pos;  // object.*: its fields go after this column (null: at the head)
  int32_t o_records;          // from the file statistics; 999 when they fail
  uint16_t o_dictid;
  int16_t o_keylen;           // -1 until the planner sets it
  uint16_t o_flags;           // O_* below
  int16_t o_index;            // ON INDEX number; 0 when none
  int16_t o_plan_index;       // the index the planner chose; 0 until planned
  int16_t o_recsize;          // 1..4096
  int16_t o_dict;             // the open dictionary that defines it; -1: not declared
  int16_t o_from_pos;         // 1-based position in FROM
  int16_t o_nkeys;
  char o_type;                // file-type letter
  char o_version;
  char o_sep;                 // separator of a delimited file
  char *o_objname;            // the dictionary object's name
};
inline constexpr uint16_t O_OUTER_COPY = 0x0040, O_OPTIONAL = 0x0080, O_UNDECLARED = 0x0100,
                          O_WHOLE_RECORD = 0x0200, O_ALL_SELECTED = 0x0400;

struct query_field {
  char *f_name;               // null for an unnamed calculated column
  query_field *f_next;
  query_object *f_object;     // null for calculated columns and names not yet resolved
  query_field *f_fldobj;      // next field of its object; not_in_object() outside the chain
  query_field *f_join;        // join ring; a field alone points to itself
  query_field *f_selected;
  int16_t f_occurs;           // at least 1
  uint16_t f_type;            // type_word of one element
  int16_t f_size;             // element size
  char f_letter;
  char f_letter2;
  int32_t f_dictrec;          // the dictionary that defines it; -1: none
  uint16_t f_dictid;
  key_range *f_ranges;
  key_range *f_range_cur;
  query_op *f_expr;
  int16_t f_offset;           // in its object's record
  int16_t f_outoff;           // in the output row
  uint16_t f_flags;           // F_* below
  char f_title[kTitleSize];
};
inline constexpr uint16_t F_SELECTED = 0x0002, F_CALCULATED = 0x0004, F_RANGED = 0x0008,
                          F_EQUALITY = 0x0010, F_JOIN_BOUND = 0x0020, F_AUTO_JOINED = 0x0040,
                          F_DESCENDING = 0x0080, F_CONSTANT = 0x0100, F_IN_AGGREGATE = 0x0200,
                          F_AGGREGATE = 0x0400, F_OUTER_FIELD = 0x0800;

// A record of the model in the work area: zero-filled, or a copy.
template <class T>
T *bss_new() {
  return new (bss_alloc(sizeof(T))) T();
}
template <class T>
T *bss_copy(const T& from) {
  return new (bss_alloc(sizeof(T))) T(from);
}

// The f_fldobj mark of a field that is in no o_fields chain.
query_field *not_in_object();

// The current query (the parser, planner and runner switch it while they
// work on a sub-query) and the first header made, the main query.
extern query_header *current_header;
extern query_header *first_header;

// A new header, zero-filled with h_flags 0x0040 and h_sortfd -1.  The
// first one made becomes the main query; a sub-query's (parent given) is
// put in the h_headers chain right after its parent.  Neither call
// changes current_header.
query_header *new_query_header(query_header *parent);

// Forget the model (a new run's start; the records stay in the work area).
void reset_query_model();

// Whether two names are the same: their first 30 characters.
bool same_query_name(const char *a, const char *b);
// A copy of the name in the work area, cut to 30 characters.
char *save_query_name(const char *name);

}  // namespace kor::sql
