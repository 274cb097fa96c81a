// korcmpnls-standin: a stand-in for the language pass in tests.  It writes
// the NLS file of a table for the language in KORLANGUAGE:
//   korcmpnls-standin path.op6   writes path_<language>.nls
// Every item is left untranslated unless KORCMPNLS_STANDIN_PREFIX is set
// (each item becomes that prefix and the item's text).  Knobs:
//   KORCMPNLS_STANDIN_EXIT=N    exit N without writing
//   KORCMPNLS_STANDIN_BAD=mark|stamp|count   write a file wrong in that way
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/optab/layout.h"

namespace ot = kor::optab;

static std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korcmpnls path.op6\n");
    return 255;
  }
  if (!env("KORCMPNLS_STANDIN_EXIT").empty()) return std::atoi(env("KORCMPNLS_STANDIN_EXIT").c_str());
  std::string lang = env("KORLANGUAGE");
  if (lang.empty()) return 1;
  std::ifstream in(argv[1], std::ios::binary);
  std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto *p = reinterpret_cast<const unsigned char *>(table.data());
  if (ot::check_header(p, table.size()) != ot::HeaderState::ok) {
    std::fprintf(stderr, "Not the correct operation table format - '%s'\n", argv[1]);
    return 1;
  }
  uint32_t ops_len = ot::get_raw(p, ot::header::ops_length);
  if (ops_len > table.size()) return 1;
  ot::Table t(p, ops_len, 0);
  uint32_t count = t.head(ot::header::text_item_count);
  std::string bad = env("KORCMPNLS_STANDIN_BAD");
  std::string prefix = env("KORCMPNLS_STANDIN_PREFIX");

  std::string out(ot::nls::header_size + count * ot::nls::offset_size, '\0');
  auto *h = reinterpret_cast<unsigned char *>(out.data());
  h[0] = bad == "mark" ? 0x88 : ot::nls::mark[0];
  h[1] = ot::nls::mark[1];
  ot::put(h, ot::nls::stamp, t.head(ot::header::stamp) + (bad == "stamp" ? 1 : 0));
  ot::put(h, ot::nls::offsets, ot::nls::header_size);
  ot::put(h, ot::nls::item_count, count + (bad == "count" ? 1 : 0));
  for (uint32_t n = 1; !prefix.empty() && n < count; ++n) {
    std::string text = prefix + std::string(t.text(t.text_item(int(n)).get(ot::text_item::text)));
    uint32_t at = static_cast<uint32_t>(out.size());
    out.append(text).push_back('\0');
    ot::put(reinterpret_cast<unsigned char *>(out.data()) + ot::nls::header_size + n * 3,
            ot::Field{0, 3}, at);
  }
  std::string path = argv[1];
  size_t dot = path.find_last_of("./");
  if (dot != std::string::npos && path[dot] == '.') path.resize(dot);
  path += "_" + lang + ".nls";
  std::string tmp = path + ".tmp";
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o << out;
    if (!o) return 1;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0 ? 0 : 1;
}
