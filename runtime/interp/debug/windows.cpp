// The debugger's full-screen windows: the two help pages, the
// information lists of the ";l" commands and the trace back of ";t".
// Each is 23 x 80 at the top left, filled page by page and closed with
// the acknowledge prompt; one that cannot be made says so and the
// command loop goes on.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>

#include "runtime/interp/debug/debug_state.h"
#include "runtime/interp/debug/debugger.h"
#include "runtime/interp/frames/prog_frame.h"
#include "runtime/interp/frames/screen_frame.h"
#include "runtime/optab/layout.h"
#include "runtime/screen/debug_stats.h"

namespace kor {

namespace ot = optab;

namespace {

// Draws the debugger's help, information and trace back windows. Each public function makes a
// FullWindow, gives up if it tests false, fills it and in the normal course waits for an
// acknowledgement before the destructor frees it. debug_info_window picks a list by the first
// letter of its option; most lists draw through PagedList, which prompts and repeats the headers
// when a page is full. The rows come from the current program's table, its run-time counters and
// the DebugEnv lists, and the listers share list_statement and the listed procedure with the
// command loop.
constexpr uint32_t kHeaderFlags = 0x40;

struct HelpRow {
  const char *command;
  const char *text;
};

// The help window does not page within a table: these 21 entries take rows 0 to 20 of a window
// made with 23 rows, so additions have to fit in what is left.
constexpr HelpRow kHelpPage1[] = {
    {";g", "Go - start/continue execution"},
    {";q", "Quit the debugger (and terminate program)"},
    {";b", "Set a breakpoint at statement"},
    {";bt", "Set temporary breakpoint"},
    {";c", "Clear breakpoint at statement"},
    {";ca", "Clear all breakpoints set"},
    {";cs", "Clear all object/screen counts"},
    {";w field <op> <var>", "Set a watch on a field"},
    {";wt field <op> <var>", "Set temporary watch on a field"},
    {";z field", "Clear watch on a field"},
    {";za", "Clear all watches set"},
    {"<n>;s", "Step/execute <n> statements"},
    {"<n>;sp", "Step over procedure/statement"},
    {";t", "Give a procedure trace back"},
    {";tf", "Turn on/off the program trace file (create/truncate)"},
    {";tfa", "Turn on/off the program trace file (create/append)"},
    {";la <prefix>", "List object access statistics"},
    {";lo <prefix>", "List objects defined & status"},
    {";lf <prefix>", "List fields defined"},
    {";ls <prefix>", "List screens/menus/procedures defined"},
    {";ll", "List all loaded component libraries"},
};

constexpr HelpRow kHelpPage2[] = {
    {";lb", "List all breakpoints set"},
    {";lw", "List all watches set"},
    {";is", "Toggle SELECT information window"},
    {";m", "Show the current screen mode"},
    {";e", "Show the escape flag value"},
    {";", "Perform last command again"},
    {"<screen-name>", "Display first statement for screen"},
    {"<screen-name>+<n>", "Display statement <n> for screen"},
    {"<down-arrow>", "Display next statement"},
    {"<up-arrow>", "Display previous statement"},
    {"+<n>", "Move forward <n> statements"},
    {"-<n>", "Move backwards <n> statements"},
    {"<n>", "Go to statement <n>"},
    {".", "Redisplay current statement"},
    {"<field-name>", "Display current value of field"},
    {"<field-name>=<value>", "Set field to value given"},
};

// A full-screen window of the debugger, freed when it goes.
class FullWindow {
 public:
  FullWindow(const char *title, const char *create_error, const char *show_error) {
    ScreenServices& s = screen();
    KeepCurrentWindow keep;
    w_ = s.new_window(debug_parent_window(), 0x18, 23, 80, 0, 0);
    if (!w_) {
      s.message_line(create_error);
      return;
    }
    // A window that cannot be shown is freed here and the pointer cleared, so the object tests
    // false and the destructor does not free it again.
    if (s.show_window(w_, title) < 0) {
      s.message_line(show_error);
      s.free_window(w_);
      w_ = nullptr;
    }
  }
  ~FullWindow() {
    // The object owns its window, which is why the listers take it by reference; a copy would free
    // the same window a second time.
    if (w_) screen().free_window(w_);
  }
  // As a member it is built before the constructor's body and destroyed after the destructor's, so
  // it spans the whole life of the window.
  KeepCurrentWindow keep_;
  explicit operator bool() const { return w_ != nullptr; }
  screen_window *get() const { return w_; }
  void at(int row, int column, const std::string& text, uint32_t flags = 0) {
    screen().print_at(w_, flags, row, column, text.c_str());
  }
  // The acknowledge prompt: false when cancelled.
  bool acknowledge() { return screen().wait_acknowledge(w_) >= 0; }
  void clear() { screen().clear_window(w_); }
  int rows() const { return w_->height; }

 private:
  screen_window *w_ = nullptr;
};

const ot::Table& tab() { return current_program()->table; }

std::string lower(const std::string& s) {
  std::string out;
  for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Drops the command letter and the blanks after it: "f  Cus" gives "cus". An option of one letter
// gives an empty prefix, which matches every name.
std::string prefix_of(const std::string& option) {
  size_t i = option.empty() ? 0 : 1;
  while (i < option.size() && option[i] == ' ') ++i;
  return lower(option.substr(i));
}

bool matches(const std::string& name, const std::string& prefix) {
  return name.compare(0, prefix.size(), prefix) == 0;
}

std::string pad(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// A paged list: rows 1 up to the row before the last under the headers.
class PagedList {
 public:
  // The headers are drawn at once, so a list without rows still shows them. The window is held by
  // reference and has to outlive the list.
  PagedList(FullWindow& w, std::function<void()> headers) : w_(w), headers_(std::move(headers)) {
    headers_();
  }
  // Room for a row; false when the user cancelled the prompt.
  bool next_row() {
    // The prompt comes when a further row is wanted, not when the page fills, so a list that just
    // fits has no empty page after it. At a height of 23, rows 1 to 21 are used before row_
    // reaches 22.
    if (row_ >= w_.rows() - 1) {
      if (!w_.acknowledge()) return false;
      w_.clear();
      headers_();
      row_ = 1;
    }
    ++row_;
    return true;
  }
  // row_ is already one past the row handed out, so this is meaningful after next_row has returned
  // true.
  int row() const { return row_ - 1; }
  void finish() { w_.acknowledge(); }

 private:
  FullWindow& w_;
  std::function<void()> headers_;
  int row_ = 1;
};

struct Column {
  const char *text;
  int at;
};

// Column headers on row 0.
void headers(FullWindow& w, std::initializer_list<Column> cols) {
  for (const Column& c : cols) w.at(0, c.at, c.text, kHeaderFlags);
}

// A name in 30 columns, then counters at their columns.
void counter_row(FullWindow& w, int row, const std::string& name,
                 std::initializer_list<std::pair<int64_t, int>> counts) {
  // Cutting or padding the name to 30 columns keeps a long one clear of the counters, the first of
  // which stands at column 32 or beyond.
  w.at(row, 0, pad(name, 30));
  for (const auto& [value, at] : counts) w.at(row, at, std::to_string(value));
}

bool hidden_name(const std::string& n) { return n.empty() || n[0] == '~'; }

void list_procs(FullWindow& w, const std::string& prefix) {
  ProgFrame *p = current_program();
  PagedList list(w, [&] {
    headers(w, {{"Screens", 0}, {"References", 29}, {"Gets", 40}, {"Positions", 47},
                {"Inserts", 56}, {"Updates", 64}, {"Deletes", 72}});
  });
  // The walk's callback has no way to stop it, so after a cancel the remaining records are still
  // visited but return at once, and the closing prompt is left out.
  bool go = true;
  tab().walk(tab().head(ot::header::first_proc), ot::proc::size, ot::proc::next,
             [&](const ot::Rec& r) {
               std::string name = tab().name(r.get(ot::proc::name));
               if (!go || hidden_name(name) || !matches(name, prefix)) return;
               if (!(go = list.next_row())) return;
               size_t n = r.get(ot::proc::unit_number);
               // A unit number beyond the counters kept for the program shows zeros instead of
               // reading past the vector.
               ScreenStats s = n < p->screen_stats.size() ? p->screen_stats[n] : ScreenStats{};
               counter_row(w, list.row(), name,
                           {{s.entries, 32}, {s.gets, 40}, {s.positions, 48}, {s.inserts, 56},
                            {s.updates, 64}, {s.deletes, 72}});
             });
  if (go) list.finish();
}

void list_fields(FullWindow& w, const std::string& prefix) {
  PagedList list(w, [&] { headers(w, {{"Fields:", 0}, {"Value:", 35}}); });
  bool go = true;
  auto each = [&](uint32_t first, const std::string& owner) {
    tab().walk(first, ot::field::size, ot::field::next, [&](const ot::Rec& r) {
      std::string name = tab().name(r.get(ot::field::name));
      if (!go || !matches(name, prefix)) return;
      int occurs = static_cast<int>(r.get(ot::field::occurs));
      // A field with occurs 0 or 1 takes one row without a subscript; with occurs 3 it takes three
      // rows, marked [1] to [3].
      for (int e = 0; e < std::max(occurs, 1) && go; ++e) {
        if (!(go = list.next_row())) return;
        std::string shown = owner + name;
        if (occurs >= 2) shown += "[" + std::to_string(e + 1) + "]";
        w.at(list.row(), 0, shown);
        // The value is limited to 45 characters, which from column 35 just fills the 80 columns.
        w.at(list.row(), 35, field_value_text(r.offset(), e, nullptr, 45));
      }
    });
  };
  uint32_t proc = dbg().listed_proc;
  // Locals of the listed procedure come first, with its name in front unless that is hidden, then
  // the program's own fields. Both walks share go, so a cancel in the first keeps the second from
  // drawing.
  if (proc) {
    std::string pn = proc_name(proc);
    each(tab().rec(proc, ot::proc::size).get(ot::proc::locals), hidden_name(pn) ? "" : pn + ".");
  }
  each(tab().head(ot::header::first_field), "");
  if (go) list.finish();
}

void list_breakpoints(FullWindow& w) {
  DebugEnv *e = debug_env(true);
  PagedList list(w, [&] { w.at(0, 0, "Break Points:", kHeaderFlags); });
  for (const Breakpoint& b : e->breakpoints) {
    if (!list.next_row()) return;
    // Has to be set before list_statement, which takes the procedure name and the statement number
    // from it.
    dbg().listed_proc = b.proc;
    list_statement(b.stmt, 0);
    w.at(list.row(), 0, dbg().line.substr(0, 80));
  }
  list.finish();
}

void list_watches(FullWindow& w) {
  DebugEnv *e = debug_env(true);
  PagedList list(w, [&] { headers(w, {{"Watch Points:", 0}, {"Watch", 35}, {"Field", 55}}); });
  for (const Watch& wt : e->watches) {
    if (!list.next_row()) return;
    std::string name;
    if (wt.proc && !hidden_name(proc_name(wt.proc))) name = proc_name(wt.proc) + ".";
    name += field_name(wt.field);
    if (wt.subscript) name += "[" + std::to_string(wt.subscript) + "]";
    if (wt.has_op) name += std::string(" ") + watch_op_text(wt.op);
    w.at(list.row(), 0, name);
    // The comparison value shown through a copy of the field's element.
    ScreenFrame *frame = nullptr;
    if (wt.proc)
      for (ScreenFrame *f = screen_top(); f; f = f->previous)
        if (f->serial == wt.frame_serial) frame = f;
    int element = wt.subscript ? wt.subscript - 1 : 0;
    // A local field whose frame has left the stack gets no storage, and its row shows the name
    // without values.
    unsigned char *now = (!wt.proc || frame) ? field_storage(wt.field, element, frame) : nullptr;
    if (now) {
      // field_value_text reads the field's storage, so the comparison value is put there for one
      // call. The real bytes have to be back before the second call, which shows the present
      // value, and before the program runs on.
      std::vector<unsigned char> keep(now, now + wt.value.size());
      std::copy(wt.value.begin(), wt.value.end(), now);
      w.at(list.row(), 35, field_value_text(wt.field, element, frame, 20));
      std::copy(keep.begin(), keep.end(), now);
      w.at(list.row(), 55, field_value_text(wt.field, element, frame, 20));
    }
  }
  // The statement noted by test_watches when a watch last fired, on the row that PagedList leaves
  // free.
  w.at(w.rows() - 1, 0, e->watch_stmt_text.substr(0, 80));
  list.finish();
}

void list_objects(FullWindow& w, const std::string& prefix) {
  ProgFrame *p = current_program();
  PagedList list(w, [&] { w.at(0, 0, "Objects:", kHeaderFlags); });
  bool go = true;
  tab().walk(tab().head(ot::header::first_object), ot::object::size, ot::object::next,
             [&](const ot::Rec& r) {
               std::string name = tab().name(r.get(ot::object::name));
               if (!go || !matches(name, prefix)) return;
               if (!(go = list.next_row())) return;
               int row = list.row();
               w.at(row, 0, name);
               size_t n = r.get(ot::object::number);
               // Null when the program holds no run-time entry under this number; the object is
               // then shown as closed.
               const ObjectInfo *o = n < p->objects.size() ? &p->objects[n] : nullptr;
               if (!o || o->handle < 0) return w.at(row, 35, "Closed");
               w.at(row, 35, "Open");
               if (r.get(ot::object::file_type) == 'I')
                 w.at(row, 40, "Idx-" + std::to_string(o->cur_index));
               if (!(o->obj_flags & 0x1c000)) w.at(row, 47, "Curr-Rec");
               // Tested from the file lock down, so one label is shown when several bits are set:
               // a state of 5 prints File-Lck.
               int lock = o->lock_state;
               if (lock & 0x4) w.at(row, 56, "File-Lck");
               else if (lock & 0x2) w.at(row, 56, "App-Lck");
               else if (lock & 0x1) w.at(row, 56, "Rec-Lck");
             });
  if (go) list.finish();
}

void list_access(FullWindow& w, const std::string& prefix) {
  ProgFrame *p = current_program();
  if (p->objects.empty()) {
    debug_message("Program not active");
    return;
  }
  // Gathered in full first because the order depends on the counters. The entries point into the
  // table and into p->objects, so neither may change until the rows are drawn.
  std::vector<debug_stat_entry> entries;
  tab().walk(tab().head(ot::header::first_object), ot::object::size, ot::object::next,
             [&](const ot::Rec& r) {
               size_t n = r.get(ot::object::number);
               if (n < p->objects.size()) entries.push_back({r.bytes(), &p->objects[n]});
             });
  std::qsort(entries.data(), entries.size(), sizeof(debug_stat_entry), debug_sort_compare);
  PagedList list(w, [&] {
    headers(w, {{"Objects:", 0}, {"Gets", 34}, {"Positions", 43}, {"Inserts", 53},
                {"Updates", 62}, {"Deletes", 71}});
  });
  // Drawn from the end of the sorted array to its start, the reverse of the order
  // debug_sort_compare gives.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    // An entry carries the record's address, so its offset is won back as the distance from the
    // start of the operations.
    uint32_t off = static_cast<uint32_t>(it->object - tab().ops());
    std::string name = tab().name(tab().rec(off, ot::object::size).get(ot::object::name));
    if (!matches(name, prefix)) continue;
    if (!list.next_row()) return;
    const ObjectInfo& o = *it->info;
    counter_row(w, list.row(), name,
                {{o.gets, 34}, {o.positions, 43}, {o.inserts, 53}, {o.updates, 62},
                 {o.deletes, 71}});
  }
  list.finish();
}

void list_libraries(FullWindow& w) {
  w.at(0, 0, "Loaded component libraries (and controlling program):");
  int row = 2;
  ProgFrame *run = run_frame();
  // Without a run there is no list of programs, and the window shows its title alone.
  for (ProgFrame *p = run ? run->programs : nullptr; p; p = p->next) {
    if (row >= w.rows() - 1) {
      w.acknowledge();
      // Clears from row 2 down so that the title stays. Cancelling this prompt does not end the
      // list.
      screen().clear_window_area(w.get(), 2, 0, w.rows() - 2, 80, 0);
      row = 2;
    }
    w.at(row++, 4, p->path);
  }
  w.acknowledge();
}

}  // namespace

void debug_help_window() {
  ScreenServices& s = screen();
  if (s.state().forced_escape < 0) s.end_forced_escape();
  FullWindow w("KORVEL-4GL Interactive Debugger Help", "Can't create debug help window",
               "Can't activate debug help window");
  if (!w) return;
  int row = 0;
  for (const HelpRow& r : kHelpPage1) {
    w.at(row, 2, r.command);
    w.at(row++, 25, r.text);
  }
  // Cancelling the first page skips the second.
  if (!w.acknowledge()) return;
  w.clear();
  row = 0;
  for (const HelpRow& r : kHelpPage2) {
    w.at(row, 2, r.command);
    w.at(row++, 25, r.text);
  }
  w.acknowledge();
}

void debug_info_window(const std::string& option) {
  FullWindow w("KORVEL-4GL Debugger Information Window", "Can't create debug information window",
               "Can't activate debug information window");
  if (!w) return;
  // No option lists the screens, as s and p do. The letter is taken in either case, and one
  // without a list closes the window again without a prompt.
  char c = option.empty() ? 's' : static_cast<char>(std::tolower(static_cast<unsigned char>(option[0])));
  std::string prefix = prefix_of(option);
  switch (c) {
    case 's': case 'p': list_procs(w, prefix); break;
    case 'f': list_fields(w, prefix); break;
    case 'b': list_breakpoints(w); break;
    case 'w': list_watches(w); break;
    case 'o': list_objects(w, prefix); break;
    case 'a': list_access(w, prefix); break;
    case 'l': list_libraries(w); break;
    default: break;
  }
}

void debug_trace_back_window() {
  FullWindow w("KORVEL-4GL Debugger Trace Window", "Can't create debug trace window",
               "Can't activate debug trace window");
  if (!w) return;
  w.at(0, 0, "BACK TRACE:", kHeaderFlags);
  int row = 1;
  const ProgFrame *shown = current_program();
  auto room = [&] {
    // At a height of 23 the rows 1 to 20 are filled before the prompt; room has to be called ahead
    // of each row drawn.
    if (row > w.rows() - 3) {
      w.acknowledge();
      w.clear();
      w.at(0, 0, "BACK TRACE:", kHeaderFlags);
      row = 1;
    }
  };
  // shown starts as the current program, so without this flag the first frame's program would get
  // no heading.
  bool first = true;
  // This run's frames, then those of the runs that CALLed it.
  ScreenFrame *top = screen_top();
  // Either pointer keeps the loop going: frames are shown even without a run, and a run that has
  // no frames still leads on to its caller.
  for (ProgFrame *run = run_frame(); top || run;) {
    for (ScreenFrame *f = top; f; f = f->previous) {
      ProgFrame *p = f->program ? f->program : current_program();
      // A heading is printed where the program changes from one frame to the next, so frames of A,
      // A, B and A give the headings A, B and A.
      if (first || p != shown) {
        room();
        w.at(row++, 2, p->path + ":");
        shown = p;
        first = false;
      }
      room();
      ProgFrame *keep = current_program();
      // f->proc is an offset in p's own table, and proc_name reads through current_program(), so p
      // is made current for that one call. Left in place, it would turn later lookups to the wrong
      // table.
      current_program() = p;
      w.at(row++, 4, proc_name(f->proc));
      current_program() = keep;
    }
    // Steps out to the run that made the call and starts at its innermost frame; without a caller
    // both pointers become null and the loop ends.
    run = run && run->caller ? run->caller->run : nullptr;
    top = run ? run->screen_top : nullptr;
  }
  w.acknowledge();
}

}  // namespace kor
