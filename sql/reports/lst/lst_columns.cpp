// Column widths, title re-flow, spacing, column order and headings.
#include "sql/reports/lst/lst_columns.h"

#include <algorithm>
#include <climits>

#include "compiler/driver/hooks.h"
#include "runtime/base/messages/messages.h"
#include "sql/reports/lst/lst_messages.h"
#include "sql/reports/lst/lst_state.h"

namespace kor::reports {

namespace {

// Turns the fields of lst_layout() into printable columns. lay_out_columns runs the steps in a
// fixed order: display widths and centred titles, the column order kept in the shared list
// columns, re-flow of wide titles, gaps, then headings. The sum of field widths, used, is adjusted
// by each re-flow, so the gaps are shared out from the room the final titles leave. Results stay
// in the fields and in the layout's heading lines.
constexpr int kWidestTitle = 40;  // a re-flowed line stays below it

std::vector<report_field *> columns;

int field_width(const report_field *f) { return std::max(f->rf_title_width, f->rf_width); }

// Pads on the left only: "abc" in width 10 gets 3 spaces and becomes 6 long. Centring the result
// again would shift it further, so each title line goes through once.
std::string centred(const std::string &line, int width) {
  int lead = (width - static_cast<int>(line.size())) / 2;
  return lead > 0 ? std::string(static_cast<std::size_t>(lead), ' ') + line : line;
}

// The longest title line, and every line centred within it.
void centre_titles(report_field *f) {
  int width = 0;
  for (const std::string &t : f->rf_titles) width = std::max(width, static_cast<int>(t.size()));
  for (std::string &t : f->rf_titles)
    if (!t.empty()) t = centred(t, width);
  f->rf_title_width = width;
}

std::vector<std::string> words_of(const std::vector<std::string> &lines) {
  std::vector<std::string> words;
  for (const std::string &line : lines) {
    std::string word;
    for (char c : line) {
      // The unsigned cast keeps bytes above 127 inside words. A hyphen separates words and is
      // dropped, so "UNIT-PRICE" gives UNIT and PRICE.
      if (static_cast<unsigned char>(c) >= '!' && c != '-') {
        word += c;
        continue;
      }
      if (!word.empty()) words.push_back(word);
      word.clear();
    }
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

// The words over n lines by the passes: each line's first word and
// length (-1 empty); the widest line.
int distribute(const std::vector<std::string> &words, int n, std::vector<int> &first,
               std::vector<int> &length) {
  int count = static_cast<int>(words.size());
  first.assign(static_cast<std::size_t>(n), count);
  length.assign(static_cast<std::size_t>(n), -1);
  first[0] = 0;
  length[0] = -1;
  for (const std::string &w : words) length[0] += static_cast<int>(w.size()) + 1;
  for (bool moved = true; moved;) {
    moved = false;
    for (int k = n - 1; k >= 1; --k) {
      int w = first[static_cast<std::size_t>(k)] - 1;
      if (w < 0) continue;
      int wl = static_cast<int>(words[static_cast<std::size_t>(w)].size());
      int &here = length[static_cast<std::size_t>(k)];
      int &before = length[static_cast<std::size_t>(k - 1)];
      int next = here + wl + 1;
      // The last word of line k-1 moves down if line k stays below 40 and grows no longer than the
      // line above was, or if that line is itself too long. An empty line above has length -1 and
      // fails both tests, so no word is taken from it. Words only move down, so the passes end.
      // UNIT PRICE over two lines goes from 10 and -1 to 4 and 5.
      if (next < kWidestTitle && (before >= kWidestTitle || next <= before)) {
        first[static_cast<std::size_t>(k)] = w;
        here = next;
        before -= wl + 1;
        moved = true;
      }
    }
  }
  return *std::max_element(length.begin(), length.end());
}

std::vector<std::string> joined(const std::vector<std::string> &words,
                                const std::vector<int> &first) {
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < first.size(); ++k) {
    int end = k + 1 < first.size() ? first[k + 1] : static_cast<int>(words.size());
    std::string line;
    for (int w = first[k]; w < end; ++w)
      line += (line.empty() ? "" : " ") + words[static_cast<std::size_t>(w)];
    lines.push_back(line);
  }
  return lines;
}

// A title wider than its data, not given by FIELD TITLE, over as few
// lines as make it narrowest.
void reflow(report_field *f, int &used) {
  LstLayout &l = lst_layout();
  std::vector<std::string> lines(f->rf_titles.begin(), f->rf_titles.end());
  std::vector<std::string> best = reflow_title(lines, kTitleLines - l.title_lines, f->rf_width);
  if (best.empty()) lst_fail(LM_TITLES);
  int width = 0;
  for (const std::string &t : best) width = std::max(width, static_cast<int>(t.size()));
  f->rf_titles.fill(std::string());
  for (std::size_t k = 0; k < best.size(); ++k) f->rf_titles[k] = centred(best[k], width);
  // A re-flowed field was counted at its title width, so used changes by the difference. Title 20
  // over data 8, re-flowed to 10, takes off 10; re-flowed to 6 it takes off 12, as the data width
  // is the floor.
  used -= f->rf_title_width - std::max(width, f->rf_width);
  f->rf_title_width = width;
  l.heading_lines = std::max(l.heading_lines, l.title_lines + static_cast<int>(best.size()));
}

void place_columns(int used) {
  LstLayout &l = lst_layout();
  int cols = static_cast<int>(columns.size());
  bool headings = !(l.flags & LF_NO_HEADINGS);
  int d = l.report_width - used;
  int gap = d / (cols + 1);
  // Too little room for gaps at both edges as well, so only the spaces between columns count: 4
  // spare spaces and 5 columns give 4/6 = 0, then 4/4 = 1. The cols > 1 test also prevents a
  // division by zero.
  if (gap <= 0 && cols > 1) gap = d / (cols - 1);
  if (gap <= 0) {
    lst_message(get_msg(LM_TRUNCATED));
    gap = 1;
  }
  // Spaces left by the division go one each after the leading columns. Width 80 with four columns
  // of 13 leaves 28: gap 5, rest 3, columns at 5, 24, 43 and 62. After the fallback gap rest can
  // be negative, and then nothing is added.
  int rest = d - gap * (cols + 1);
  int column = rest > 0 && headings ? gap : 0;
  for (report_field *f : columns) {
    f->rf_column = column;
    column += field_width(f) + gap;
    if (rest > 0) {
      ++column;
      --rest;
    }
  }
}

// A text in a heading line, cut at its end.
void put_heading(int line, int at, const std::string &text) {
  if (at < 0 || at >= kLineMax) return;
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(kLineMax - at));
  // Overwrites in place, so the heading line must already reach position at; replace throws beyond
  // the string's end.
  lst_layout().headings[static_cast<std::size_t>(line)].replace(static_cast<std::size_t>(at), n,
                                                                text.substr(0, n));
}

// The title text in heading line 1, and each field's titles over its
// data (or its data under a wider title).
void build_headings(const std::string &title) {
  LstLayout &l = lst_layout();
  if (!(l.flags & LF_TITLE_LINE)) {
    int at = std::max(0, (l.report_width - static_cast<int>(title.size())) / 2);
    put_heading(0, at, title);
  }
  for (report_field *f : columns) {
    // The title keeps the column's left edge while rf_column moves to where the data starts: title
    // 11 over data 5 shifts the data by 3. Running this twice would shift it twice.
    int title_at = f->rf_column;
    if (f->rf_title_width > f->rf_width)
      f->rf_column += (f->rf_title_width - f->rf_width) / 2;
    else
      title_at += (f->rf_width - f->rf_title_width) / 2;
    for (int k = 0; k < kTitleLines; ++k) {
      const std::string &t = f->rf_titles[static_cast<std::size_t>(k)];
      int line = l.title_lines + k;
      if (!t.empty() && line < kTitleLines) put_heading(line, title_at, t);
    }
  }
}

}  // namespace

std::vector<std::string> reflow_title(const std::vector<std::string> &lines, int available,
                                      int data_width) {
  std::vector<std::string> words = words_of(lines);
  // More lines than words would gain nothing. With no line available or no words the loop is
  // skipped and the result is empty.
  int tries = std::min(available, static_cast<int>(words.size()));
  int best_width = INT_MAX;
  std::vector<int> best_first, first, length;
  for (int n = 1; n <= tries; ++n) {
    int width = distribute(words, n, first, length);
    // Strictly narrower, so on a tie the smaller number of lines stays.
    if (width < kWidestTitle && width < best_width) {
      best_width = width;
      best_first = first;
    }
    if (best_width != INT_MAX && best_width <= data_width) break;
  }
  if (best_first.empty()) return {};
  return joined(words, best_first);
}

// Filled by lay_out_columns, which clears it first. It holds pointers to the layout's own fields,
// so later changes to them show here.
const std::vector<report_field *> &printed_columns() { return columns; }

void lay_out_columns(const std::string &title) {
  LstLayout &l = lst_layout();
  bool headings = !(l.flags & LF_NO_HEADINGS);
  for (report_field &f : l.fields) {
    if (!f.rf_has_picture)
      f.rf_width = display_width(f.rf_disp_type, f.rf_disp_letter ? f.rf_disp_letter : f.rf_letter,
                                 f.rf_disp_letter);
    if (headings && !(f.rf_flags & RF_SUPPRESS)) centre_titles(&f);
  }
  columns.clear();
  // Fields named in the order list come first, a repeated one only at its first place; the loop
  // below adds the remaining printed fields in list order.
  for (report_field *f : l.field_order)
    if (!(f->rf_flags & RF_SUPPRESS) &&
        std::find(columns.begin(), columns.end(), f) == columns.end())
      columns.push_back(f);
  for (report_field &f : l.fields)
    if (!(f.rf_flags & RF_SUPPRESS) &&
        std::find(columns.begin(), columns.end(), &f) == columns.end())
      columns.push_back(&f);
  int used = 0;
  for (const report_field *f : columns) used += field_width(f);
  int cols = static_cast<int>(columns.size());
  // Tested before any re-flow, so titles count here at their full width.
  if (used + cols >= kLineMax) lst_fail(LM_LINE_TOO_LARGE);
  if (!headings) {
    // Leaves cols + 1 spare spaces, which place_columns turns into a gap of exactly 1 with no
    // rest.
    l.report_width = used + cols + 1;
  } else {
    for (report_field *f : columns)
      if (f->rf_title_width > f->rf_width && !(f->rf_flags & RF_TITLED)) reflow(f, used);
  }
  place_columns(used);
  if (headings) build_headings(title);
}

}  // namespace kor::reports
