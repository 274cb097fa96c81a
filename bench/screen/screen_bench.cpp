// A full 24 x 80 screen of prompts and fields (four objects a row: a
// prompt, a field, a prompt, a field) placed through the screen model over
// the headless bridge.  The first pass makes every object and control in
// an empty window; the second places the same screen again, which reuses
// every object and must allocate nothing.  Times are per placement.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/common/alloc_count.h"
#include "gui/headless/headless.h"
#include "runtime/screen/model.h"

namespace {

using namespace kor;

constexpr int kPerRow = 4;
constexpr int kPlacements = kScreenRows * kPerRow;

struct Services {
  headless::HeadlessGui gui;
  headless::HeadlessBridge bridge{headless::KeyScript(), &gui};
  headless::HeadlessScreen screen{&bridge};
  Services() {
    set_gui(&gui);
    set_bridge(&bridge);
    set_screen(&screen);
  }
};

Services& services() {
  static Services s;
  return s;
}

void place_screen(model_window *w) {
  static const char *prompts[] = {"Customer :", "Order no.:", "Quantity :", "Price    :"};
  for (int r = 0; r < kScreenRows; ++r) {
    print_at(w, 0, r, 0, prompts[r % 4]);
    set_display_text(new_display_object(OBJ_FIELD, w, 0, 0, 1, 20, r, 12), "ABCDEFGHIJ", 0);
    print_at(w, 0, r, 40, prompts[(r + 1) % 4]);
    set_display_text(new_display_object(OBJ_FIELD, w, 0, 0, 1, 20, r, 52), "0123456789", 0);
  }
}

model_window *fresh_window() {
  services();
  free_root_window();
  model_window *w = new_window(nullptr, 0, kScreenRows, kScreenColumns, 0, 0);
  show_window(w, "Orders");
  return w;
}

void FirstPlacement(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    model_window *w = fresh_window();
    state.ResumeTiming();
    place_screen(w);
  }
  state.SetItemsProcessed(state.iterations() * kPlacements);
  free_root_window();
}

void PlacedAgain(benchmark::State& state) {
  model_window *w = fresh_window();
  place_screen(w);
  kor_bench::measure_calls(state, kPlacements, [&] { place_screen(w); },
                           "placing the screen again allocated");
  int objects = 0;
  for (display_object *o = w->oldest; o; o = o->newer) ++objects;
  if (objects != kPlacements) state.SkipWithError("the second pass made objects");
  free_root_window();
}

}  // namespace

BENCHMARK(FirstPlacement)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlacedAgain)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
