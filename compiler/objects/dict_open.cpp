// The dictionaries of a compiler run: the file server, the -u, -g or
// environment dictionaries opened once before the first source file, and
// their paths and version texts in every table's header.
#include <cstdlib>

#include "compiler/driver/hooks.h"
#include "compiler/driver/options.h"
#include "compiler/objects/dictionaries.h"
#include "compiler/output/ops_area.h"
#include "runtime/optab/layout.h"

namespace kor {

namespace {

namespace H = optab::header;

// Status of a file server that cannot be used.
constexpr int kServerUnusable = 125;

// The header slots of the three dictionaries, in opening order.
struct HeaderSlots {
  optab::Field path, version;
};
constexpr HeaderSlots kSlots[kMaxDictionaries] = {
    {H::dict1_path, H::dict1_version},
    {H::dict2_path, H::dict2_version},
    {H::dict3_path, H::dict3_version},
};

}  // namespace

void connect_server() {
  const char *server = std::getenv("KORSERVER");
  if (!server || !*server) return;
  compiler_io_error_exit(last_status_text(kServerUnusable), kServerUnusable);
}

void open_compiler_dictionaries() {
  const CompilerOptions& o = compiler_options;
  if (!o.use_dictionary) return;
  connect_server();
  select_dictionary_files(o.xref);
  if (o.has_user_dict) open_dictionary_files(o.user_dict);
  if (o.has_general_dict) open_dictionary_files(o.general_dict);
  if (!o.has_user_dict && !o.has_general_dict) open_dictionary_files("");
}

// The compiler opens no files but the dictionaries' own.
void close_compiler_dictionaries() { close_dictionary_files(); }

bool dictionaries_open() { return dictionary_count() > 0; }

void store_dictionary_header() {
  unsigned char *h = op_start();
  for (int i = 0; i < dictionary_count() && i < kMaxDictionaries; ++i) {
    optab::put(h, kSlots[i].path, op_offset(op_savetext(dictionary_path(i))));
    std::string version = dictionary_version(i);
    if (!version.empty()) optab::put(h, kSlots[i].version, op_offset(op_savetext(version)));
  }
}

}  // namespace kor
