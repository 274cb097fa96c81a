// Tables compiled by korcmp from programs of the corpus, changed at
// random 10^4 times (bytes changed, the file cut short, an operation's
// link pointed back into its own chain) and then loaded and run: each is
// refused by the loader with its message, or runs in a child process to
// its end or to an orderly end of the program (the operations-table
// message, or a run-time error a changed value brings about).  Nothing
// crashes; a run that a changed loop bound makes long is stopped by a
// timer, and such runs stay rare.  Runs under the sanitizers in CI.
#include <cstdlib>
#include <random>
#include <set>

#include "loader_fixture.h"
#include "runtime/optab/op_layout.h"
#include "tests/programs/program_dir.h"

namespace loader_test {

namespace {

unsigned seed() {
  const char *s = std::getenv("KOR_FUZZ_SEED");
  return s && *s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : 20261217u;
}

// The corpus programs, compiled plain and for debugging.
std::vector<std::string> compiled_images() {
  const char *names[] = {"for_down_step", "if_chain", "string_edit", "switch", "do_params",
                         "bubble_sort", "while_break", "repeat_until"};
  kor_test::ProgramDir dir;
  std::vector<std::string> images;
  for (const char *name : names) {
    std::string source = kor_test::read_file(kor_test::source_dir() + "/tests/programs/" + name + "/" + name + ".spl");
    dir.write(std::string(name) + ".spl", source);
    for (bool debug : {false, true}) {
      std::vector<std::string> cmp = {"korcmp", "-l", "-n"};
      if (debug) cmp.push_back("-d");
      cmp.push_back(std::string(name) + ".spl");
      kor_test::RunResult r = dir.run(cmp);
      EXPECT_EQ(r.exit_code, 0) << name << r.out << r.err;
      if (r.exit_code != 0) continue;
      images.push_back(kor_test::read_file(dir.file(std::string(name) + ".op6")));
    }
  }
  return images;
}

// The chains of operations reachable from the units' sections, each in
// link order; operands at bytes 4 and 9 that start a chain are followed.
std::vector<std::vector<uint32_t>> chains_of(const std::string& image) {
  const auto *p = reinterpret_cast<const unsigned char *>(image.data());
  uint32_t ops = ot::get_raw(p, ot::header::ops_length);
  ot::Table t(p, ops, static_cast<uint32_t>(image.size()) - ops);
  std::vector<std::vector<uint32_t>> chains;
  std::set<uint32_t> seen;
  std::vector<uint32_t> starts;
  t.walk(t.head(ot::header::first_proc), ot::proc::size, ot::proc::next, [&](const ot::Rec& u) {
    for (ot::Field f : {ot::proc::before, ot::proc::after, ot::proc::detail})
      if (u.get(f)) starts.push_back(u.get(f));
  });
  while (!starts.empty()) {
    uint32_t at = starts.back();
    starts.pop_back();
    std::vector<uint32_t> chain;
    while (at && seen.insert(at).second) {
      ot::Rec r;
      try {
        r = t.op(at);
      } catch (const ot::Error&) {
        break;
      }
      if (!r || r.bytes()[3] > kor::oprec::max_executed) break;
      chain.push_back(at);
      for (ot::Field f : {kor::oprec::op_first, kor::oprec::op_second}) {
        if (f.at + f.width > kor::optab::op::size_of(r.bytes()[3], t.debug())) continue;
        uint32_t v = r.get(f);
        if (v >= ot::header::size && v < ops && !(v & ot::operand_expr_bit)) starts.push_back(v);
      }
      at = r.get(ot::op::next);
    }
    if (chain.size() > 1) chains.push_back(chain);
  }
  return chains;
}

enum class Change { bytes, cut, link_back };

std::string mutate(std::string image, const std::vector<std::vector<uint32_t>>& chains,
                   Change change, std::mt19937& rng) {
  auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
  auto *p = reinterpret_cast<unsigned char *>(image.data());
  uint32_t ops = ot::get_raw(p, ot::header::ops_length);
  switch (change) {
    case Change::bytes:
      for (size_t n = 1 + pick(4); n > 0; --n)
        p[ot::header::size + pick(std::min<size_t>(ops, image.size()) - ot::header::size)] =
            static_cast<unsigned char>(rng());
      break;
    case Change::cut: image.resize(ot::header::size + pick(image.size() - ot::header::size)); break;
    case Change::link_back: {
      if (chains.empty()) break;
      const std::vector<uint32_t>& c = chains[pick(chains.size())];
      size_t from = 1 + pick(c.size() - 1);
      ot::put(p + c[from], ot::op::next, c[pick(from + 1)]);
      break;
    }
  }
  return image;
}

// How the child's run ended.
enum class Ending { clean, message, timer, fault };

Ending run_in_child(kor::ProgFrame& frame) {
  int status = run_initial_unit_in_child(frame, 200000);
  if (status < 0) return Ending::fault;
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGALRM ? Ending::timer : Ending::fault;
  if (!WIFEXITED(status)) return Ending::fault;
  switch (WEXITSTATUS(status)) {
    case 0: return Ending::clean;
    case 1: return Ending::message;
    default: return Ending::fault;
  }
}

TEST_F(LoaderTest, MutatedCompiledTablesAreRefusedOrRunToAnOrderlyEnd) {
  std::vector<std::string> images = compiled_images();
  ASSERT_FALSE(images.empty());
  std::vector<std::vector<std::vector<uint32_t>>> chains;
  for (const std::string& image : images) {
    chains.push_back(chains_of(image));
    EXPECT_FALSE(chains.back().empty());
  }
  std::mt19937 rng(seed());
  int refused = 0, counts[4] = {0, 0, 0, 0};
  // Fewer under the sanitizers, where every child run is several times slower.
#if defined(__SANITIZE_ADDRESS__)
  const int kRuns = 2500;
#else
  const int kRuns = 10000;
#endif
  // KOR_MUTATION_RUN=n loads and runs only the nth table (in this
  // process, for a debugger); the others are still made, so that the nth
  // is the same.
  const char *only_env = std::getenv("KOR_MUTATION_RUN");
  int only = only_env && *only_env ? std::atoi(only_env) : -1;
  for (int i = 0; i < kRuns; ++i) {
    size_t which = static_cast<size_t>(i) % images.size();
    Change change = static_cast<Change>(i % 3);
    kor::regional().table_sharing = (i % 2) ? 'M' : 'N';
    std::string image = mutate(images[which], chains[which], change, rng);
    if (only >= 0 && i != only) continue;
    put("mutated.op6", image);
    services.screen.calls.clear();
    Outcome o = load("mutated", true);
    if (o.ended || o.result != 0) {
      ++refused;
      EXPECT_TRUE(o.ended ? o.end_code == -1 : o.result == -1) << "run " << i;
    } else if (only >= 0) {
      kor::BlockRunner runner;
      kor::set_screen_statements(&runner);
      try {
        kor::run_initial_unit(frame.table.head(ot::header::initial_proc));
      } catch (const kor_test::ProgramEnded&) {
      }
      return;
    } else {
      Ending e = run_in_child(frame);
      ++counts[static_cast<int>(e)];
      EXPECT_NE(e, Ending::fault) << "run " << i << " of image " << which;
    }
    kor::free_program_tables(frame);
  }
  std::printf("%d refused, %d clean runs, %d ended by a message, %d stopped by the timer\n", refused,
              counts[0], counts[1], counts[2]);
  EXPECT_GT(refused, 0);
  EXPECT_GT(counts[0], 0);
  EXPECT_GT(counts[1], 0);
  EXPECT_LT(counts[2], kRuns / 20);
  EXPECT_EQ(kor::shared_table_count(), 0u);
}

}  // namespace

}  // namespace loader_test
