// The engine as Quick Links start it: "korspl quicklinks [-maint] AREA
// TABLE KEY".  It records its arguments as N.args in QL_STANDIN_LOG and,
// when QL_STANDIN_ADD is set, adds a link for AREA, TABLE and KEY to the
// installation's sysinfo/QLINKS0 (made when missing) through the record
// manager.  Exit 0, or 2 when the link could not be added.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/screen/hotkeys/quick_links.h"
#include "tools/standins/standin_log.h"

using namespace kor;

namespace {

void pad(unsigned char *at, const char *text, int length) {
  std::memset(at, ' ', size_t(length));
  std::memcpy(at, text, std::min(std::strlen(text), size_t(length)));
}

int add_link(const char *area, const char *table, const char *key) {
  const ql_definition *d = quick_links_definition();
  if (!d) return 2;
  std::string path = quick_links_path();
  int h = file_call(op_open, 0, 0, path.data(), kQuickLinksRecord, d->keys.data(),
                    int(d->keys.size()), *d->segment);
  if (h < 0)
    h = file_call(op_open, open_create, 0, path.data(), kQuickLinksRecord, d->keys.data(),
                  int(d->keys.size()), *d->segment);
  if (h < 0) return 2;
  unsigned char rec[kQuickLinksRecord];
  std::memset(rec, ' ', sizeof rec);
  pad(rec + kQlDataArea, area, kQlAreaLength);
  pad(rec + kQlTable, table, kQlTableLength);
  pad(rec + kQlKey, key, kQlKeyLength);
  rec[kQlSequence] = 0;
  rec[kQlSequence + 1] = 1;
  int r = file_call(op_insert, 0, h, rec, kQuickLinksRecord, d->keys.data(), 1, *d->segment);
  file_call(op_close, 0, h, nullptr, 0, d->keys.data(), 0, *d->segment);
  return r == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (const char *log = std::getenv("QL_STANDIN_LOG")) standin::log_args(log, argc, argv);
  if (!std::getenv("QL_STANDIN_ADD")) return 0;
  int at = argc >= 3 && std::strcmp(argv[2], "-maint") == 0 ? 3 : 2;
  if (argc < at + 3) return 2;
  return add_link(argv[at], argv[at + 1], argv[at + 2]);
}
