// What the row reader's files share: values of bounds and fields as the
// range checks compare them, the bound walk, positioning values and the
// range checks of one object's record, and the row's completion.
#pragma once
#include <cstdint>

#include "runtime/base/values/type_word.h"
#include "runtime/interp/select/select_internal.h"

namespace kor {

// A value to compare: a number, or characters that stay where they are.
struct SelValue {
  bool number = false;
  double num = 0;
  const unsigned char *text = nullptr;
  int length = 0;
};
// -1, 0 or 1 (numbers within the evaluation stack's tolerance, texts in
// the national order).
int sel_compare(const SelValue& l, const SelValue& r);
// The value of a field stored at p (record storage format).
SelValue stored_value(const unsigned char *p, uint32_t field);

// A bound's value, and its comparison bits once LIKE has been turned
// into a prefix range: as a start bound (lower) or an end bound (upper).
enum class BoundUse { check, lower, upper };
int push_bound(const SelQuery& q, uint32_t bound, BoundUse use, SelValue& out);
// Whether the record's value v holds the bound's comparison.
bool bound_compare(const SelQuery& q, uint32_t bound, const SelValue& v, BoundUse use);

// The lowest or highest value of the field's type at p.
void key_limit_value(unsigned char *p, uint32_t field, bool highest);
// The positioning value of a key-path field in the key buffer; the mode
// it asks for (1 at the value, 2 past it).
int range_start_value(SelQuery& q, FieldNode *f, bool forward, bool first_time);
// The row value of the field's earlier join partner, at the field's place
// and in its type, into dest.
void partner_value(const SelQuery& q, const FieldNode *f, const FieldNode *partner,
                   unsigned char *dest);
// The address of a partner's value: in the row, or (an outer reference)
// in its object's record buffer.
const unsigned char *partner_address(const SelQuery& q, const FieldNode *partner);

// 0 in range, a key-path field to reposition from (state 1), or -1.
int check_key_ranges(SelQuery& q, FieldNode *from, FromNode *n, const unsigned char *rec,
                     bool forward, FieldNode **reposition);
int check_other_conditions(SelQuery& q, FromNode *n, const unsigned char *rec);
// A single equality's value of the field's ranges (outer-join null rows):
// true with the value pushed into dest.
bool range_equality(const SelQuery& q, const FieldNode *f, unsigned char *dest);

// Completing a row: partners, calculated fields, WHERE, grouping; 1
// when it qualifies (with count, it counts as delivered).
int finish_row(SelQuery& q, bool count);
// The calculated fields computed before (or after) aggregation.
void compute_calculated(SelQuery& q, bool after_aggregation);
bool having_holds(const SelQuery& q);
// The query's field node of a select-field entry (none when it has none).
FieldNode *entry_node(SelQuery& q, uint32_t entry);

// Appends the delivered row to the query's scroll log (when it has one):
// the row, or for FOR_UPDATE queries the record's position and the row's
// last-read position (the row's first bytes take the record's position).
void log_delivered_row(SelQuery& q);

// The field list of the node's FROM entry (0: the whole record).
uint32_t fetch_list(const FromNode *n);

// Copies between values of two fields' types.
void convert_field(const unsigned char *src, uint32_t src_field, unsigned char *dest,
                   uint32_t dest_field);

}  // namespace kor
