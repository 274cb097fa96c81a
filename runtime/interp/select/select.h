// SELECT query objects: the run-time state of one query (SelQuery), its
// FROM objects (FromNode) and fields (FieldNode), made from a select
// record of the operations table, planned, laid out, opened and started;
// restarted, suspended and closed.  The current program's queries are a
// list in its ProgFrame, newest first.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "runtime/data/file_driver.h"

namespace kor {

struct FromNode;
struct FieldNode;

// Query flags: the low 16 bits are the select record's, the others run time.
inline constexpr uint32_t qf_distinct = 0x0001, qf_select_star = 0x0002, qf_outer_refs = 0x0004,
                          qf_grouped = 0x0010, qf_group_delivered = 0x0020,
                          qf_screen_query = 0x0040, qf_for_update = 0x0080, qf_union = 0x0100,
                          qf_at_start = 0x8000;
inline constexpr uint32_t qf_no_row = 1u << 17, qf_before_first = 1u << 18,
                          qf_after_last = 1u << 19, qf_sort_required = 1u << 20,
                          qf_sort_built = 1u << 21, qf_from_current = 1u << 22,
                          qf_log_restarted = 1u << 23, qf_restart_at_end = 1u << 24,
                          qf_shares_object = 1u << 25, qf_reverse = 1u << 26,
                          qf_skip_current = 1u << 27, qf_distinct_by_key = 1u << 28;

// FROM node flags.
inline constexpr uint16_t nf_whole_record = 0x0001, nf_reverse_scan = 0x2000,
                          nf_single_row = 0x4000, nf_post_join_checks = 0x8000;

// Field node flags: the low 16 bits are the select-field entry's.
inline constexpr uint32_t ff_output = 0x0001, ff_calculated = 0x0002,
                          ff_after_aggregation = 0x0004, ff_outer_ref = 0x0010,
                          ff_descending = 0x0020, ff_equal_partner = 0x0080,
                          ff_equality = 0x0200, ff_host_field = 0x0400, ff_ordered = 0x1000,
                          ff_desc_segment = 0x2000, ff_joined = 1u << 16,
                          ff_join_checked = 1u << 17,
                          ff_unload_joins = 1u << 18;  // unloading copies it into other records

struct FieldNode {
  FieldNode *next = nullptr;            // the query's field list
  FieldNode *next_in_object = nullptr;  // the owner's fields
  FieldNode *join_ring = nullptr;       // fields that must hold equal values (itself alone)
  FieldNode *next_in_key = nullptr;     // key path or condition fields of the owner
  FromNode *owner = nullptr;            // none for calculated and host fields
  uint32_t select_entry = 0;            // 0 for nodes made for key segments or grid columns
  uint32_t field = 0;                   // field_desc
  uint32_t expression = 0;
  uint32_t ranges = 0;                  // first range alternative
  uint32_t current_alt = 0;
  int16_t record_offset = 0;
  int16_t row_offset = 0;
  int32_t bytes = 0;                    // element size times occurrences
  uint32_t flags = 0;
};

// One copy of bytes from a record into the row.
struct CopyRun {
  int32_t record_offset = 0;
  int32_t row_offset = 0;
  int32_t bytes = 0;
};

struct FromNode {
  FromNode *next = nullptr;             // extraction order once planned
  FromNode *previous = nullptr;
  FromNode *outer_leader = nullptr;     // first node of its outer-join group
  uint32_t from_entry = 0;
  uint32_t object = 0;                  // object_desc
  FieldNode *object_fields = nullptr;
  FieldNode *key_path = nullptr;
  FieldNode *condition_fields = nullptr;
  int32_t state = 0;                    // 0 continue, -1 exhausted, 1 reposition (the row reader)
  FieldNode *state_field = nullptr;     // key-path field values are recomputed from
  int32_t group_count = 0;              // outer-join leader: rows delivered at the group's start
  std::vector<unsigned char> saved_key; // key-length bytes
  int16_t index = 0;                    // >0 fixed, <0 tentative, 0 none
  int16_t from_position = 0;
  int16_t key_length = 0;
  uint16_t flags = 0;
  int16_t mode = 0;
  int16_t first_time = 0;
  int16_t restart = 0;
  int16_t row_offset = 0;               // of the whole record
  uint32_t fetch = 0;                   // the FROM entry's field list (0: the whole record)
  std::vector<CopyRun> store_runs;      // the object's fields into the row, adjacent ones as one
  int32_t estimate = 0;
  // Taken from the FROM entry and the object for the planner.
  int16_t seq = 0;                      // place in the written FROM list
  int16_t order = 0;                    // place in the extraction order
  uint16_t group = 0;                   // outer-join group number
  uint16_t parent_group = 0;
  uint16_t record_length = 0;
};

struct OrderItem {
  OrderItem *next = nullptr;
  FieldNode *field = nullptr;
};

// A data-grid sort column; an array of them ends with an item whose field is 0.
struct SortItem {
  uint32_t field = 0;                   // field_desc
  uint32_t direction = 0;               // 0 descending
};

struct AggregateSlot {
  uint32_t entry = 0;
  std::vector<unsigned char> value;     // 8 bytes (a double), the alpha length, none for COUNT
  int32_t count = 0;
  uint16_t type = 0;
  char letter = 'N';                    // a numeric argument's type letter
  bool distinct = false;                // DISTINCT argument: each value once per group
  std::set<std::string> seen;           // the distinct values taken since the count was zeroed
};

// One copy of sel_unload_row: a whole record into its object's record
// (its fields then go on to the other records), or a field's elements
// into their storage (and, with joins, each element into the other
// records that hold the field).
struct UnloadItem {
  unsigned char *dest = nullptr;
  int32_t row_offset = 0;
  uint32_t bytes = 0;                   // every element
  uint32_t object = 0;
  uint32_t field = 0;                   // 0: a whole record
  uint32_t elem_size = 0;
  int16_t occurs = 1;
  bool joins = false;
};

// The copies of sel_unload_row, worked out at its first call and again
// whenever the program, its data area or (with local fields) the top
// screen frame is another than they were made for.
struct UnloadPlan {
  std::vector<UnloadItem> items;
  const void *program = nullptr;
  const unsigned char *data = nullptr;
  const void *top = nullptr;            // with local fields
  const unsigned char *locals = nullptr;
  size_t data_size = 0, locals_size = 0;
  bool made = false, has_locals = false;
  bool copies_only = false;             // every item a field's bytes, without joins
  int16_t last_sub = -1;                // the subscript the copies leave (-1: none)
};

struct SelQuery {
  SelQuery *newer = nullptr;
  SelQuery *older = nullptr;
  uint32_t select = 0;                  // select_record
  FromNode *from = nullptr;
  FieldNode *fields = nullptr;
  FieldNode *calculated = nullptr;      // chained through next_in_key
  OrderItem *group = nullptr;
  OrderItem *order = nullptr;
  std::vector<AggregateSlot> aggregates;
  std::vector<unsigned char> row_a, row_b;
  unsigned char *current_row = nullptr;
  int32_t delivered = 0;
  uint32_t flags = 0;
  int16_t objects = 0;
  int16_t row_length = 0;
  int16_t sort_handle = -1;
  int16_t sort_mode = 8;
  void *sort_object = nullptr;          // made by the sort-file builder
  std::vector<char> sort_name;          // empty: none
  key_desc sort_key{};
  int32_t sort_stamp = 0;
  std::array<unsigned char, position_size> saved_sort_position{};
  void *scroll_log = nullptr;
  SelQuery *member = nullptr;           // UNION: the member being read
  std::vector<FieldNode *> by_number;   // field nodes by select-field number (op 76)
  uint32_t where = 0, having = 0;       // the select record's conditions
  bool equal_partners = false;          // a field must equal its join partners in the row
  // group_step delivered the current row: the row read last, which
  // reading goes on from, is in the other buffer.
  bool group_row_current = false;
  // One object read straight on: no key ranges, conditions, WHERE,
  // HAVING, calculated fields, grouping, sort, locks or DISTINCT by key
  // (its rows past the first need only the next record).
  bool plain_rows = false;
  UnloadPlan unload;

  // What the nodes live in: the lists above link into these.
  std::deque<FromNode> from_store;
  std::deque<FieldNode> field_store;
  std::deque<OrderItem> item_store;
};

// Makes, plans, lays out, opens and starts the query of the select record
// and links it at the head of the current program's list.  Quiet: none
// (after closing it) when an object cannot be opened or the sort file
// cannot be built; otherwise those end the run with their reports.
SelQuery *sel_open(uint32_t select, const SortItem *sort_items, bool quiet);
// Starts the query again from its beginning; 0, or -1 when the sort file
// could not be built in quiet mode.
int sel_restart(SelQuery *q, bool rebuild, bool reverse, bool quiet);
// Closes the member query, frees everything and unlinks the query (none allowed).
void sel_close(SelQuery *q);
// Closes every query of the current program, newest first; nothing
// without a loaded table.
void sel_close_all();
// Closes the open sort files of the current program's queries, keeping
// their positions.
void sel_suspend_all();
// The object_desc of a FOR_UPDATE query's object, else 0.
uint32_t query_first_object(const SelQuery *q);

// Parts of sel_open, for its callers and tests: sel_prepare makes the
// nodes, plans the query (a UNION needs a sort file for an order or
// DISTINCT) and lays out its row.
void sel_prepare(SelQuery& q, const SortItem *sort_items);
void sel_build_nodes(SelQuery& q, const SortItem *sort_items);
void sel_set_sort_items(SelQuery& q, const SortItem *sort_items);
void sel_layout_row(SelQuery& q);
int sel_open_objects(SelQuery& q, bool quiet);

// The join planner: extraction order, indexes, key paths, condition
// fields, post-read joins and whether a sort file is needed.
void sel_plan(SelQuery& q);

// The member of the field's join ring on an object earlier in the
// extraction order, or (with outer references) one of the enclosing
// query; none otherwise.
FieldNode *joined_earlier(const SelQuery& q, const FieldNode *f);

// The row reader.  sel_get's directions; 0 with the row in the current
// row buffer, or -1 with the status (110 at the end).
inline constexpr int sel_next = 1, sel_previous = 2, sel_first = 0x10, sel_last = 0x20;
int sel_get(SelQuery *q, int direction);
// The key buffer's record of the query's single object checked and made
// the row: 1 when it qualifies; with take it counts as delivered.
int sel_take_row(SelQuery *q, bool take);
// Re-reads the object's current record (locked when asked); with a query
// it must still qualify, and with unload the row goes to the program.
int sel_reread(uint32_t object, SelQuery *q, bool lock, bool unload);
// Copies the current row into the objects' records and the fields' storage.
void sel_unload_row(SelQuery *q);
// 1 while the engine reads a record for a query.
int16_t& inside_select_read();
// The position of the sort-file row or scroll-log entry last read.
std::array<unsigned char, position_size>& last_read_position();

// Select fields and aggregates (op 76 and op 24), and the grouping step.
void push_sel_field(uint32_t entry, uint32_t subscript);
void push_aggr(uint32_t entry);
void proc_aggr(SelQuery& q, AggregateSlot& slot);
int group_step(SelQuery& q, bool final);
// Makes the row read last current again (group_step leaves the previous
// row current): the next row is built on it, the objects not read again
// keeping their fields and joins there.  group_step does it when it
// absorbs a row, the reader after a delivered group before it reads on.
void take_row_read_last(SelQuery& q);
void reset_aggregates(SelQuery& q, uint32_t first, int mode);
void accumulate_group_aggregates(SelQuery& q, uint32_t first);
bool break_changed(const SelQuery& q, uint32_t entry, const unsigned char *saved);

// The SELECT statement: the query run row by row through its blocks.
int32_t select_statement(uint32_t select, uint32_t detail, uint32_t before, uint32_t after);

// The query's field node for a field_desc on a FROM node (none: any owner).
FieldNode *find_field_node(const SelQuery& q, uint32_t field, const FromNode *owner);

// The current program's query list head.
SelQuery *&program_queries();

}  // namespace kor
