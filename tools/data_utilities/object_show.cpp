// korobject's view of one object and its create, reset and delete, each
// after a Yes in the confirmation box.
#include "tools/data_utilities/object_show.h"

#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/screen/dialogs.h"
#include "tools/data_utilities/object_messages.h"

namespace kor::datautil {

namespace {

// Shows one object and carries out its create, reset or delete. show_object loads the definition
// into the caller's ObjectFile, prints it, checks the user's level and looks at the file; its
// result says whether the caller may go on, and exists whether there is a file to delete. The same
// ObjectFile then goes to create_or_reset or delete_file, which use the descriptor and file name
// loaded there, so show_object has to succeed first.
constexpr int label_column = 9, value_column = 22, window_columns = 80;
constexpr int description_row = 6, file_row = 7, state_row = 10;
// Position of No in the box, preselected; confirmed takes 0 as Yes, so any other result leaves the
// file untouched.
constexpr int answer_no = 1;

bool definition_refused(DefinitionResult result) {
  switch (result) {
    case DefinitionResult::ok:
      return false;
    case DefinitionResult::not_in_dictionary:
      screen().display_message_fmt("%s", get_msg(m_object_unknown));
      break;
    case DefinitionResult::no_definition:
      screen().display_message_fmt("%s", get_msg(m_definition_failed));
      screen().display_message_fmt("%s", get_msg(m_may_be_corrupt));
      break;
    case DefinitionResult::no_key_description:
      screen().display_message_fmt("%s", get_msg(m_key_description_failed));
      break;
  }
  return true;
}

// Whether the user answers Yes to the question; No is the default.
bool confirmed(int question) { return yes_no_box(get_msg(m_confirm_title), answer_no, get_msg(question)) == 0; }

}  // namespace

// Keeps the end of the path, where the file name is. With width 10, "/data/ord/file1" keeps its
// last 7 characters and becomes "...d/file1". At a width of 3 or less there is no room beside the
// dots, and only the tail is returned.
std::string fitted_path(const std::string& path, size_t width) {
  const std::string cut = "...";
  if (path.size() <= width) return path;
  if (width <= cut.size()) return path.substr(path.size() - width);
  return cut + path.substr(path.size() - (width - cut.size()));
}

bool show_object(screen_window *w, const std::string& name, ObjectFile& file, bool& exists) {
  exists = false;
  if (definition_refused(load_object_file(name, file))) return false;
  screen().print_at(w, 0, description_row, label_column, get_msg(m_description_label));
  screen().print_at(w, 0, description_row, value_column, file.description.c_str());
  screen().print_at(w, 0, file_row, label_column, get_msg(m_file_name_label));
  screen().print_at(w, 0, file_row, value_column, fitted_path(file.file, window_columns - value_column).c_str());
  // Below the object's own level nothing of its file is shown, nor can it
  // be created or removed.
  int level = user_profile().security_level;
  if (level < file.security) {
    screen().display_message_fmt("%s %d %s", get_msg(m_require_level), file.security, get_msg(m_to_access_object));
    return false;
  }
  FileLook look = look_at_file(file);
  if (!look.opened) {
    // Returning true with exists still false lets the caller offer create but not delete. This
    // holds for a missing file (status 2) and for one that cannot be opened.
    screen().print_at(w, 0, state_row, 0, get_msg(look.status == 2 ? m_file_missing : m_cant_open));
    return true;
  }
  if (!look.stat_read) {
    screen().print_at_fmt(w, 0, state_row, 0, "%s '%s'", get_msg(m_cant_stat), file.name.c_str());
    return true;
  }
  // An unknown count does not stop the user: the file was opened and its statistics read, so it
  // counts as existing.
  if (look.records < 0)
    screen().print_at(w, 0, state_row, 0, get_msg(m_total_unknown));
  else
    screen().print_at_fmt(w, 0, state_row, 0, "%s = %ld", get_msg(m_total_records_is), long(look.records));
  exists = true;
  return true;
}

// The same driver call serves both cases, since creating replaces an existing file; existed only
// picks the word "reset" or "created".
void create_or_reset(ObjectFile& file, bool existed) {
  if (!confirmed(m_sure_create)) return;
  if (create_object_file(file) < 0) {
    screen().display_message_fmt("%s '%s' (%s)", get_msg(m_cant_create), file.name.c_str(), io_error_text(-1));
    return;
  }
  screen().display_message_fmt("%s '%s' %s", get_msg(m_file_word), file.name.c_str(),
                               get_msg(existed ? m_reset_word : m_created_word));
}

// Works on the name and descriptor in file alone and does not test for existence;
// ask_create_or_delete answers D only when show_object found the file.
void delete_file(ObjectFile& file) {
  if (!confirmed(m_sure_delete)) return;
  if (remove_object_file(file) < 0) {
    screen().display_message_fmt("%s '%s' (%s)", get_msg(m_cant_delete), file.name.c_str(), io_error_text(-1));
    return;
  }
  screen().display_message_fmt("%s '%s' %s", get_msg(m_file_word), file.name.c_str(), get_msg(m_deleted_word));
}

}  // namespace kor::datautil
