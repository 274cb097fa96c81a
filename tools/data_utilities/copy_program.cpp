// korcopy's start-up in its order (signals, data directory, user, file
// servers, options, window), the single copy's heading, definitions and
// copy, and the dictionary-driven runs handed on.
#include "tools/data_utilities/copy_program.h"

#include <unistd.h>

#include <string>

#include "compiler/objects/dict_reader.h"
#include "runtime/base/install/install.h"
#include "runtime/base/install/user.h"
#include "runtime/base/messages/messages.h"
#include "runtime/data/dictionary/dictionary.h"
#include "runtime/data/file_server.h"
#include "tools/data_utilities/copy_definitions.h"
#include "tools/data_utilities/copy_destination.h"
#include "tools/data_utilities/copy_messages.h"
#include "tools/data_utilities/copy_output.h"
#include "tools/data_utilities/copy_records.h"
#include "tools/data_utilities/copy_settings.h"

namespace kor::datautil {

namespace {

// Leads a run from its start-up to copy_exit. korcopy_main sets up messages, hooks and signals
// first, because the later steps report and end through them, then reads the options and hands a
// dictionary-driven run to copy_objects. For a single copy the definitions of both sides are built
// and installed as the current program before the source and the destination are opened and the
// records copied.
constexpr int right_column = 79;

std::string working_directory() {
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) ? cwd : "";
}

void heading(const CopySide& source, const CopySide& dest) {
  CopySettings& s = settings();
  print_heading(0, 0, get_msg(m_file_copy));
  print_heading(0, right_column, ("Dict: " + s.dictionary).c_str(), true);
  print_heading(1, right_column, (std::string(get_msg(m_directory)) + " " + working_directory()).c_str(),
                true);
  // Unlike the heading rows above, these lines go to the log too, and to the output file in child
  // mode.
  log_message("%s%s", get_msg(source.flat ? m_source_flat : m_source), source.name.c_str());
  log_message("%s%s", get_msg(dest.flat ? m_dest_flat : m_dest), dest.name.c_str());
  log_message(" ");
}

[[noreturn]] void fatal_errors() {
  log_message("%s", get_msg(m_fatal_errors));
  copy_exit(2);
}

// The definitions of both sides, joined, as the current program.
void build_definitions(const CopySide& source, const CopySide& dest) {
  CopySettings& s = settings();
  start_copy_table();
  if (open_dictionary(s.dictionary.empty() ? nullptr : s.dictionary.c_str(), true) != 0) {
    log_message("Can't open/access dictionary '%s' error %d", s.dictionary.c_str(), int(iserrno));
    fatal_errors();
  }
  if (!source.flat) load_object_definition(source.name, 0);
  // After a failed source the destination is not loaded, and fatal_errors ends the run once the
  // dictionary files are closed.
  if (!dest.flat && !copy_table().failed) load_object_definition(dest.name, 1);
  if (!copy_table().failed) {
    // A flat side is defined after the object side is loaded; fields are matched only when neither
    // side is flat.
    if (source.flat) flat_side_definition(0, source.name);
    else if (dest.flat) flat_side_definition(1, dest.name);
    else match_fields();
  }
  close_dictionary_files();
  if (copy_table().failed) fatal_errors();
  // Copies the areas of the table, so the definitions have to be complete by now.
  install_copy_frame();
}

[[noreturn]] void single_copy() {
  CopySide source, dest;
  single_copy_sides(settings(), source, dest);
  heading(source, dest);
  if (!source.flat && !dest.flat && source.name == dest.name) {
    log_message("%s", get_msg(m_same_objects));
    copy_exit(2);
  }
  check_abort();
  build_definitions(source, dest);
  int result;
  do {
    check_abort();
    // The source comes first, so one that does not open leaves the destination untouched.
    if (!open_source() || !open_destination(settings().deferred)) copy_exit(2);
    result = copy_records();
  } while (result < 0);
  // Result 1 asks for code 0, which copy_exit raises to 1 when duplicates were left out.
  copy_exit(result == 1 ? 0 : 2);
}

}  // namespace

void korcopy_main(int argc, char **argv) {
  install_copy_messages();
  install_copy_data_hooks();
  install_abort_handler();
  std::string cwd = working_directory();
  set_data_directory(nullptr, cwd.c_str());
  load_user_profile(false);
  if (connect_server("") >= 0 && file_server_mode() == server_mode::on) {
    open_copy_window();
    log_message("%s", get_msg(m_not_over_network));
    copy_exit(2);
  }
  CopySettings& s = settings();
  bool ok = parse_options(argc, argv, s);
  if (!ok) show_usage();
  open_copy_window();
  if (s.child() && !open_child_output(s.output_file)) {
    // Kept for the message, because clearing the setting empties the name.
    std::string file = s.output_file;
    s.output_file.clear();  // the window takes the message
    log_message("Error: Can't open output file (%s)", file.c_str());
    copy_exit(2);
  }
  // copy_objects does not return, so the rest deals with a single copy.
  if (s.kind != RunKind::single) copy_objects();
  if (s.data_area) {
    log_message("%s", get_msg(m_z_option));
    copy_exit(2);
  }
  single_copy();
}

}  // namespace kor::datautil
