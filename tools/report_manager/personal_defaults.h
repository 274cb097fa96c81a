// Each user's working preferences: the default printer, the report list's
// order, filter and first action, reprint confirmation, the review scale
// and the personal default forms, kept in the manager settings file.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/base/text/dyn_array.h"

namespace kor::report_manager {

struct personal_form {
  int32_t number = 0;
  std::string name;
};

struct manager_settings {
  std::string default_printer;
  std::string list_sort = "U";            // U user, D date
  std::string list_filter = "Y";          // Y unprinted reports only
  std::string print_option_first = "Y";
  std::string confirm_reprint = "N";
  int review_scale = 80;                  // percent, 50..100
  dyn_array *personal_forms = nullptr;    // personal_form * elements
};
manager_settings& settings();

// The settings section of this program: its name as started.
const char *program_section();

// The start-up load, after the printer list.
void load_personal_defaults();
// Builds the personal default form list from Form Id and Form Name.
void load_personal_forms();
void free_personal_forms();
const personal_form *personal_form_at(int index);
// Writes the list as Form Id and Form Name into the personal file's cache
// (both removed when the list is empty); the caller saves.
void put_personal_forms();
// Joins numbers and names with ',' into two texts of at most 4095
// characters each, cut at the last whole entry that fits in both.
void join_personal_forms(std::string& ids, std::string& names);

}  // namespace kor::report_manager
