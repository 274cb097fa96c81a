// The temporary string area and its further areas, kept for the process.
#include "runtime/interp/builtins/tmp_area.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "runtime/base/messages/fatal.h"
#include "runtime/base/values/stack.h"

namespace kor {

namespace {

using Area = std::unique_ptr<unsigned char[]>;

struct TmpAreas {
  std::vector<Area> areas;
  int current = 0;  // the area being filled
  int fill = 0;     // the fill pointer in it
};

TmpAreas& tmp() {
  static TmpAreas t = [] {
    TmpAreas a;
    a.areas.push_back(std::make_unique<unsigned char[]>(kTmpAreaSize));
    return a;
  }();
  return t;
}

// The end (offset in the area) of the furthest live stack text that
// overlaps [from, to) of the area, or -1 when none does.
int live_end(const unsigned char *area, int from, int to) {
  const EvalStack& s = eval_stack();
  int end = -1;
  for (int i = 0; i <= s.top; ++i) {
    const stack_item& e = s.items[i];
    if (!e.text) continue;
    if (e.text < area || e.text >= area + kTmpAreaSize) continue;
    int at = static_cast<int>(e.text - area);
    int stop = at + tw_alpha_len(e.type);
    if (stop > kTmpAreaSize) stop = kTmpAreaSize;
    if (at < to && stop > from && stop > end) end = stop;
  }
  return end;
}

// Places n bytes in area k from the position start, wrapping once to
// the beginning; the offset, or -1 when live texts leave no room.  Each
// clash moves the position past the live text, so the search ends.
int place_in(TmpAreas& t, int k, int start, int n) {
  const unsigned char *area = t.areas[k].get();
  int pos = start;
  bool wrapped = false;
  for (;;) {
    if (pos + n > kTmpAreaSize) {
      if (wrapped) return -1;
      wrapped = true;
      pos = 0;
      continue;
    }
    int clash = n > 0 ? live_end(area, pos, pos + n) : -1;
    if (clash < 0) return pos;
    pos = clash;
  }
}

}  // namespace

unsigned char *tmp_str_alloc(int n) {
  if (n < 0 || n > kTmpAreaSize) {
    char text[80];
    std::snprintf(text, sizeof text, "Internal error - temporary text of %d bytes", n);
    fatal_error(text);
  }
  TmpAreas& t = tmp();
  int count = static_cast<int>(t.areas.size());
  for (int tried = 0; tried < count; ++tried) {
    int k = (t.current + tried) % count;
    int pos = place_in(t, k, tried == 0 ? t.fill : 0, n);
    if (pos >= 0) {
      t.current = k;
      t.fill = pos + n;
      return t.areas[k].get() + pos;
    }
  }
  t.areas.push_back(std::make_unique<unsigned char[]>(kTmpAreaSize));
  t.current = count;
  t.fill = n;
  return t.areas.back().get();
}

void tmp_str_reset() {
  TmpAreas& t = tmp();
  t.current = 0;
  t.fill = 0;
}

int tmp_area_count() { return static_cast<int>(tmp().areas.size()); }

}  // namespace kor
