// The loader and the executor against corrupted tables and NLS files:
// random changes to sound images (bytes, offsets, header fields,
// truncation) never crash them; each load either succeeds on a table that
// passes the checks or ends with -1 after a message, and a table that
// loads is run: it ends, ends the program with a message, or (a loop
// whose condition was changed) runs until a timer stops it.  Runs under
// the sanitizers in CI.
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "loader_fixture.h"
#include "runtime/base/values/storage.h"
#include "runtime/interp/exec/block_runner.h"
#include "runtime/optab/op_layout.h"
#include "runtime/interp/frames/procedure.h"

namespace loader_test {

namespace {

unsigned seed() {
  const char *s = std::getenv("KOR_FUZZ_SEED");
  return s && *s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : 20240611u;
}

// A library table of version 6: exports, library slots, a LINK, a debug flag.
std::string library_image() {
  kor_test::OptabBuilder b = sample_table();
  b.debug(true);
  uint32_t r = b.add_proc("r", ot::proc::PROCEDURE);
  b.add_param(r, b.add_local_field(r, "n", 0x20A0, 'N'));
  b.add_export(r);
  b.add_link("other");
  kor_test::OptabBuilder::Chain c;
  b.add_alpha_literal(c, "abc");
  b.set(r, ot::proc::detail, c.first);
  return b.image();
}

// A program that runs: a procedure with a loop, IF, SWITCH, STRING, a
// text item and a DO of a second procedure with parameters and returned
// values, then EXIT 3.
std::string program_image() {
  namespace rc = kor::oprec;
  using Chain = kor_test::OptabBuilder::Chain;
  constexpr uint16_t num = 0x2000 | 0x0400 | (9 << 5) | 2;
  kor_test::OptabBuilder b;
  uint32_t entry = b.add_mode("entry", 0x4002);
  uint32_t main = b.add_proc("main", ot::proc::PROCEDURE);
  uint32_t sub = b.add_proc("sub", ot::proc::PROCEDURE);
  b.add_unit_mode(main, entry);
  b.add_unit_mode(sub, entry);
  int hello = b.add_text("Hello", 'D');
  uint32_t i = b.add_local_field(main, "i", num, 'N');
  uint32_t s = b.add_local_field(main, "s", 10, 'A');
  uint32_t arr = b.add_field("arr", num, 'N', 3);
  uint32_t p = b.add_local_field(sub, "p", num, 'N'), q = b.add_local_field(sub, "q", num, 'N');
  b.add_param(sub, p);
  b.add_param(sub, q, true);
  auto number = [&](double v) {
    Chain c;
    b.add_number(c, v);
    return c.first;
  };
  auto compare = [&](uint32_t field, double v, uint16_t code) {
    Chain c;
    b.add_field_push(c, field);
    b.add_number(c, v);
    b.set(b.add_op(c, rc::COMPARE), rc::op_flags, code);
    return c.first;
  };
  auto increment = [&](Chain& chain, uint32_t field) {
    Chain v;
    b.add_field_push(v, field);
    b.add_number(v, 1);
    b.add_op(v, rc::ADD);
    b.add_assign(chain, field, v.first);
  };
  Chain body, loop_body, step;
  b.add_assign(body, i, number(0));
  uint32_t loop = b.add_op(body, rc::LOOP);
  b.set(loop, rc::op_loop::condition, compare(i, 5, ot::op_compare::LT));
  increment(loop_body, i);
  uint32_t iff = b.add_op(loop_body, rc::IF);
  b.set(iff, rc::op_if::condition, compare(i, 3, ot::op_compare::EQ));
  b.add_op(loop_body, rc::CONTINUE);
  b.set(iff, rc::op_if::if_false, loop_body.last);
  uint32_t str = b.add_op(loop_body, rc::STRING);
  uint32_t part = b.op_alloc(rc::string_part::size);
  Chain text, at;
  b.add_alpha_literal(text, "ab");
  b.add_field_push(at, i);
  b.set(part, rc::string_part::kind, rc::string_part::INSERTING);
  b.set(part, rc::string_part::value, text.first);
  b.set(part, rc::string_part::position, at.first);
  b.set(str, rc::op_string::parts, part);
  b.set(str, rc::op_string::field, s);
  b.set(loop, rc::op_loop::body, loop_body.first);
  // SWITCH i CASE 5: arr[2] = 10 ELSE arr[3] = 1
  Chain value;
  b.add_field_push(value, i);
  uint32_t sw = b.add_op(body, rc::SWITCH);
  b.set(sw, rc::op_switch::value, value.first);
  uint32_t c5 = b.add_op(body, rc::CASE);
  uint32_t e = b.op_alloc(rc::case_value::size);
  unsigned char five[2] = {0, 5};
  b.set(e, rc::case_value::value, b.op_store(five, 2));
  b.set(e, rc::case_value::type, 0x2020);
  b.set(c5, rc::op_case::values, e);
  b.add_assign(body, arr, number(10), number(2));
  uint32_t jump = b.add_op(body, rc::JUMP);
  b.set(sw, rc::op_switch::first_case, c5);
  b.set(sw, rc::op_switch::no_match, jump);
  b.add_assign(body, arr, number(1), number(3));
  b.set(jump, rc::op_jump::target, body.last);
  Chain text_value;
  uint32_t t = b.add_op(text_value, rc::TEXT);
  b.set(t, ot::op_text::item, uint32_t(hello));
  b.set(t, ot::op_text::length, 5);
  b.add_assign(body, s, text_value.first);
  // DO sub PARAMETERS i RETURNING arr[1]
  uint32_t d = b.add_op(body, rc::DO_PARAMS);
  b.set(d, rc::op_do::proc, sub);
  Chain arg;
  b.add_field_push(arg, i);
  uint32_t lists = b.op_alloc(6);
  b.set(d, rc::op_do::args, b.add_list_entry(lists, ot::Field{0, 3}, rc::arg_entry::size, arg.first));
  uint32_t ret = b.add_list_entry(lists, ot::Field{3, 3}, rc::ret_entry::size, arr);
  b.set(ret, rc::ret_entry::subscript, number(1));
  b.set(d, rc::op_do::rets, ret);
  b.set(b.add_op(body, rc::EXIT), rc::op_exit::value, 3);
  b.set(main, ot::proc::detail, body.first);
  Chain sub_body, sum;
  b.add_field_push(sum, p);
  b.add_number(sum, 1);
  b.add_op(sum, rc::ADD);
  b.add_assign(sub_body, q, sum.first);
  b.set(sub, ot::proc::detail, sub_body.first);
  return b.image();
}

// Run the loaded program's initial unit in a child process, which a timer
// stops after 100 ms: true when the run ended by itself or by the timer.
int timed_out = 0;
bool runs_without_crashing(kor::ProgFrame& frame) {
  int status = run_initial_unit_in_child(frame, 100000);
  if (status < 0) return false;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) ++timed_out;
  return (WIFEXITED(status) && WEXITSTATUS(status) <= 1) ||
         (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM);
}

const ot::Field kHeaderFields[] = {
    ot::header::version,      ot::header::initial_proc, ot::header::first_proc,
    ot::header::first_object, ot::header::first_field,  ot::header::first_report,
    ot::header::text_items,   ot::header::object_count, ot::header::proc_count,
    ot::header::report_count, ot::header::text_item_count, ot::header::ops_length,
    ot::header::data_length,  ot::header::system_name,  ot::header::export_list,
    ot::header::lib_slot_count};

std::string corrupt(std::string image, std::mt19937& rng) {
  auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
  int changes = 1 + static_cast<int>(pick(4));
  for (int i = 0; i < changes && !image.empty(); ++i) {
    auto *p = reinterpret_cast<unsigned char *>(image.data());
    switch (pick(5)) {
      case 0:  // one byte
        p[pick(image.size())] = static_cast<unsigned char>(rng());
        break;
      case 1: {  // a 3-byte field somewhere gets an offset near the table's size
        if (image.size() < 3) break;
        size_t at = pick(image.size() - 2);
        ot::put(p + at, ot::Field{0, 3}, static_cast<uint32_t>(pick(image.size() + 200)));
        break;
      }
      case 2:  // the file ends early
        image.resize(pick(image.size()));
        break;
      case 3: {  // a header field
        if (image.size() < ot::header::size) break;
        ot::Field f = kHeaderFields[pick(std::size(kHeaderFields))];
        ot::put(p, f, f.width == 2 ? static_cast<uint32_t>(pick(20)) : static_cast<uint32_t>(rng()) >> (32 - 8 * f.width));
        break;
      }
      case 4: {  // a run of bytes copied over another place
        size_t from = pick(image.size()), to = pick(image.size());
        size_t n = std::min({pick(64), image.size() - from, image.size() - to});
        image.replace(to, n, image.substr(from, n));
        break;
      }
    }
  }
  return image;
}

TEST_F(LoaderTest, CorruptedTablesNeverCrashTheLoaderOrTheExecutor) {
  std::mt19937 rng(seed());
  const std::string images[] = {sample_table().image(), library_image(), program_image()};
  int loaded = 0, refused = 0, ran = 0;
  for (int i = 0; i < 1000; ++i) {
    kor::regional().table_sharing = (i % 2) ? 'M' : 'N';
    put("fuzz.op6", corrupt(images[i % 3], rng));
    services.screen.calls.clear();
    bool quiet = (i % 3) == 0;
    Outcome o = load("fuzz", quiet);
    if (!o.ended && o.result == 0) {
      ++loaded;
      EXPECT_EQ(ot::verify(frame.table), "") << "iteration " << i;
      EXPECT_EQ(frame.objects.size(), frame.table.head(ot::header::object_count));
      if (i % 3 == 2 || i % 10 == 0) {
        EXPECT_TRUE(runs_without_crashing(frame)) << "iteration " << i;
        ++ran;
      }
    } else {
      ++refused;
      EXPECT_TRUE(o.ended ? o.end_code == -1 : o.result == -1) << "iteration " << i;
      EXPECT_FALSE(shown().empty() && !quiet) << "iteration " << i;
    }
    kor::free_program_tables(frame);
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
  EXPECT_GT(ran, 50);
  std::printf("%d runs, %d stopped by the timer\n", ran, timed_out);
  EXPECT_EQ(kor::shared_table_count(), 0u);
}

TEST_F(LoaderTest, TheProgramRunsWhenSound) {
  put("prog.op6", program_image());
  ASSERT_EQ(load("prog").result, 0);
  kor::BlockRunner runner;
  kor::ScreenStatements *old = kor::set_screen_statements(&runner);
  kor::run_initial_unit(frame.table.head(ot::header::initial_proc));
  kor::set_screen_statements(old);
  EXPECT_EQ(kor::exit_status(), 3);
  // arr[1] = i + 1 = 6, arr[2] = 10 (i was 5), arr[3] untouched.
  ot::Rec arr = frame.table.rec(frame.table.head(ot::header::first_field), ot::field::size);
  const unsigned char *p = frame.data.data() + arr.get(ot::field::storage);
  uint16_t type = static_cast<uint16_t>(arr.get(ot::field::type));
  double v[3];
  for (int e = 0; e < 3; ++e) kor::fld_to_dbl(p + e * arr.get(ot::field::elem_size), type, &v[e]);
  EXPECT_EQ(v[0], 6);
  EXPECT_EQ(v[1], 10);
  EXPECT_EQ(v[2], 0);
}

TEST_F(LoaderTest, CorruptedImagesNeverCrashTheChecks) {
  std::mt19937 rng(seed() + 1);
  const std::string images[] = {sample_table().image(), library_image()};
  for (int i = 0; i < 20000; ++i) {
    std::string image = corrupt(images[i % 2], rng);
    const auto *p = reinterpret_cast<const unsigned char *>(image.data());
    if (ot::check_header(p, image.size()) != ot::HeaderState::ok) continue;
    uint32_t ops = std::min<uint32_t>(ot::get_raw(p, ot::header::ops_length), static_cast<uint32_t>(image.size()));
    ot::Table t(p, ops, static_cast<uint32_t>(image.size()) - ops);
    ot::verify(t);  // any answer, but never a crash
  }
}

TEST_F(LoaderTest, CorruptedNlsFilesNeverCrashTheLoader) {
  std::mt19937 rng(seed() + 2);
  kor::run_settings().language = "fr";
  put("prog.op6", sample_table().image());
  std::string nls(ot::nls::header_size + 9, '\0');
  auto *p = reinterpret_cast<unsigned char *>(nls.data());
  p[0] = 0x87;
  p[1] = '!';
  ot::put(p, ot::nls::stamp, 1700000000);
  ot::put(p, ot::nls::offsets, ot::nls::header_size);
  ot::put(p, ot::nls::item_count, 3);
  for (int i = 0; i < 200; ++i) {
    kor::regional().table_sharing = (i % 2) ? 'M' : 'N';
    put("prog_fr.nls", corrupt(nls, rng));
    Outcome o = load("prog");
    EXPECT_FALSE(o.ended);
    EXPECT_EQ(o.result, 0);
    kor::free_program_tables(frame);
  }
}

}  // namespace

}  // namespace loader_test
