// Source rewriting: every change is a complete new text, written whole
// into a work file beside the source and renamed over it, so that a
// crash, a full disk or a kill leaves the old or the new text whole; the
// source is then read again.  Lines outside the change come back byte for
// byte.  On it stand the load of the selected sections, the editor round
// trip of a command group, the header statements, and adding and removing
// command groups.
#pragma once
#include <string>
#include <vector>

#include "tools/paintkit/field_def.h"

namespace kor::rpaint {

// The lines of the source as last read for a rewrite, and the range of
// them the selected sections cover (indexes from 0, end excluded).
struct SourceSnapshot {
  std::vector<std::string> lines;
  int first = 0, end = 0;
};
SourceSnapshot& source_snapshot();

// Reads the whole source into the snapshot; false after "Can't open".
bool read_source();
// The range of the selection: from the selected section over paint_repeat
// sections to the next one's start, or to the end for the whole report and
// the last section.
void select_range(SourceSnapshot& s);

// The whole text to a descriptor (a short write is ENOSPC); a file read
// whole.  False with errno set.
bool write_all(int fd, const std::string& text);
bool read_all(const std::string& path, std::string& out);

// Writes the text into a new work file beside the file the source path
// names (a symbolic link is followed; it stays a link), flushed to disk,
// with the file's permission bits, and renames it over that file.  False
// after its message; the source is then as it was.  When the rename fails
// the new text stays in the work file, which is named and kept.
bool install_new_text(const std::string& text);
// install_new_text, then the source is read again: the parse's result,
// or 0.
int replace_source(const std::string& text);

// The selected range into the line store, the rest kept for the rewrite:
// 1, or 0 after its message.
int load_report();
// The snapshot's lines before the range, the line store, the lines after.
int write_back_section();

// The main screen's Edit, Others, Add and Remove.
int edit_command_group();
int save_report();
int add_command_group(const std::string& kind, const std::vector<const paint::FieldDef *>& fields);
int remove_command_group();

// The order of command groups by their first word: report header 0,
// header 1, before 2, detail 3, after 4, footer 5, report footer 6, else -1.
int section_order(const std::string& name);
// A header statement: its first word is width, depth, length or margin
// (0 to 3), or default followed by font (4); else -1.
int header_statement(const std::string& line);

// The environment of a child: this one's without the key script, which
// belongs to the painter alone.
std::vector<std::string> child_environment();
// Runs a child with the screen handed over and interrupts held; its exit
// status, or -1 after "Can't execute '<program>'".
int run_child(const std::vector<std::string>& argv);

}  // namespace kor::rpaint
