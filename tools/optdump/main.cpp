// optdump: print an operations table in readable form.
//   optdump file.op6 ...
// Header, units, fields, objects, reports, text items and the operation
// chains of every unit, then the table check.  Exit 0 for sound tables,
// 1 when the check found a fault, 255 when a file is no table at all.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/optdump/dump.h"

namespace ot = kor::optab;

static int dump_file(const char *path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "optdump: can't open '%s'\n", path);
    return 255;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  switch (ot::check_header(p, bytes.size())) {
    case ot::HeaderState::short_header:
      std::fprintf(stderr, "Error reading header of '%s'\n", path);
      return 255;
    case ot::HeaderState::bad_mark:
    case ot::HeaderState::bad_length:
      std::fprintf(stderr, "Not the correct operation table format - '%s'\n", path);
      return 255;
    case ot::HeaderState::ok:
      break;
  }
  uint32_t ops_len = ot::get_raw(p, ot::header::ops_length);
  uint32_t data_len = ot::get_raw(p, ot::header::data_length);
  if (ops_len > bytes.size() || data_len > bytes.size() - ops_len) {
    std::fprintf(stderr, "optdump: '%s' holds %zu bytes, its header says %u + %u\n", path,
                 bytes.size(), ops_len, data_len);
    return 255;
  }
  ot::Table t(p, ops_len, data_len);
  std::printf("file %s (%zu bytes)\n", path, bytes.size());
  optdump::dump_header(stdout, t);
  optdump::dump_units(stdout, t);
  optdump::dump_fields(stdout, t);
  optdump::dump_objects(stdout, t);
  optdump::dump_reports(stdout, t);
  optdump::dump_text_items(stdout, t);
  optdump::dump_queries(stdout, t);
  optdump::dump_chains(stdout, t);
  std::string fault = ot::verify(t);
  std::printf("check: %s\n", fault.empty() ? "sound" : fault.c_str());
  return fault.empty() ? 0 : 1;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: optdump file.op6 ...\n");
    return 255;
  }
  int rc = 0;
  for (int i = 1; i < argc; ++i) {
    int r = dump_file(argv[i]);
    if (r > rc) rc = r;
  }
  return rc;
}
