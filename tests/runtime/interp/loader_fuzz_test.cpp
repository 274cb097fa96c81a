// The loader against corrupted tables and NLS files: random changes to
// sound images (bytes, offsets, header fields, truncation) never crash
// it; each load either succeeds on a table that passes the checks or ends
// with -1 after a message.  Runs under the sanitizers in CI.
#include <cstdlib>
#include <random>

#include "loader_fixture.h"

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

TEST_F(LoaderTest, CorruptedTablesNeverCrashTheLoader) {
  std::mt19937 rng(seed());
  const std::string images[] = {sample_table().image(), library_image()};
  int loaded = 0, refused = 0;
  for (int i = 0; i < 1000; ++i) {
    kor::regional().table_sharing = (i % 2) ? 'M' : 'N';
    put("fuzz.op6", corrupt(images[i % 2 ? 1 : 0], rng));
    services.screen.calls.clear();
    bool quiet = (i % 3) == 0;
    Outcome o = load("fuzz", quiet);
    if (!o.ended && o.result == 0) {
      ++loaded;
      EXPECT_EQ(ot::verify(frame.table), "") << "iteration " << i;
      EXPECT_EQ(frame.objects.size(), frame.table.head(ot::header::object_count));
    } else {
      ++refused;
      EXPECT_TRUE(o.ended ? o.end_code == -1 : o.result == -1) << "iteration " << i;
      EXPECT_FALSE(shown().empty() && !quiet) << "iteration " << i;
    }
    kor::free_program_tables(frame);
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
  EXPECT_EQ(kor::shared_table_count(), 0u);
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
