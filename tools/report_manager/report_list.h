// The report list: one entry per report file of the scan, in the order
// the scan found them, a tag chain in tagging order and an optional
// filter of the entries shown; the selections from a typed file name and
// from a user name.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/base/text/dyn_array.h"

namespace kor::report_manager {

inline constexpr size_t kEntryOwnerLength = 9;
inline constexpr size_t kEntryTitleLength = 49;
inline constexpr size_t kEntryFormLength = 29;

struct report_entry_rec {
  int16_t tag_order = 0;       // 0 untagged, else the tag sequence number
  std::string file_name;       // without directory
  std::string owner;
  std::string title;
  std::string form_type;
  int32_t created = 0;
  int32_t pages = 0;
  int16_t status = 0;          // -1 spooling, 1 printed, 2 batched, 0 not printed
  int16_t tagged = 0;
  int32_t xml = 0;
  report_entry_rec *prev_tagged = nullptr, *next_tagged = nullptr;
};

struct report_list {
  dyn_array *entries = nullptr;   // report_entry_rec * elements
  int current = 0;                // visible index of the current entry
  int list_screen = 0;            // 1 while the list screen runs
  report_entry_rec *first_tagged = nullptr, *last_tagged = nullptr;
  int tagged_count = 0;
  int tag_sequence = 0;
  dyn_array *filter = nullptr;    // int32 entry indexes
  std::string pattern, user;      // of the scan that built it
};

// The list of the run (null before the first scan).
report_list *reports();

// What the list screen keeps that the selections set.
struct list_screen_state {
  bool return_flag = false;
  bool single_report = false;
  std::string from_page, to_page;
};
list_screen_state& list_screen();

// Makes an entry of the list the current report (the list screen's
// routine); 0, or -1 when the report does not open.
using select_current_fn = std::function<int(int visible_index)>;
void set_select_current(select_current_fn fn);
int select_current_report(int visible_index);

// The pattern scan_reports matches with, from the current name pattern.
std::string match_pattern(const std::string& name_pattern);
// A pattern matching exactly the name (its pattern characters escaped).
std::string exact_pattern(const std::string& name);
// The longest pattern a directory scan takes whole.
inline constexpr size_t kMaxScanPattern = 259;

void scan_reports();
void free_report_list();
int report_count();
report_entry_rec *report_entry(int visible_index);
void remove_report_entry(int index);
void tag_report(report_entry_rec *e);
void untag_report(report_entry_rec *e);
int toggle_tag(int visible_index);
void untag_all();
void filter_reports(const std::function<bool(const report_entry_rec&)>& accept);
void clear_filter();
bool is_unprinted(const report_entry_rec& e);
int select_reports_by_name(std::string& name);
int select_user_reports(const std::string& user);

}  // namespace kor::report_manager
