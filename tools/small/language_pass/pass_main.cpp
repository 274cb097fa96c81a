// The language pass's run: the user's profile, the language files, the
// option groups and then each table in turn.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "compiler/language/language.h"
#include "runtime/base/install/paths.h"
#include "runtime/base/install/user.h"
#include "tools/small/language_pass/language_pass.h"

namespace kor::language_pass {

// The longest table name taken.
static constexpr size_t kMaxTableName = 259;

std::string table_path(const std::string& argument) { return with_extension(argument, ".op6"); }

// The option groups before the first table: v lists what is translated
// (unless x came first), x lists every item; other letters are ignored.
static int read_options(int argc, char **argv, Listing& listing) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i)
    for (const char *c = argv[i] + 1; *c; ++c) {
      if ((*c == 'v' || *c == 'V') && listing != Listing::all) listing = Listing::translated;
      if (*c == 'x' || *c == 'X') listing = Listing::all;
    }
  return i;
}

int run(int argc, char **argv) {
  load_user_profile();
  if (lang_open() != 1) {
    std::printf("Language mapping not set up (correctly).\n");
    std::printf("Ensure the KORLANGDIR and KORLANGUAGE environments are set\n");
    return 1;
  }
  const char *language = std::getenv("KORLANGUAGE");
  if (!language || !*language) {
    std::printf("KORLANGUAGE environment must be set\n");
    lang_close();
    return 1;
  }
  Listing listing = Listing::none;
  int first = read_options(argc, argv, listing);
  bool named = listing != Listing::none || argc - first > 1;
  for (int i = first; i < argc; ++i) {
    std::string path = table_path(argv[i]);
    if (named) std::printf("%s:\n", path.c_str());
    if (path.size() > kMaxTableName) {
      std::printf("Can't open '%s' (errno=%d)\n", path.c_str(), ENAMETOOLONG);
      continue;
    }
    if (!translate_table(path, listing)) {
      lang_close();
      return 1;
    }
  }
  lang_close();
  return 0;
}

}  // namespace kor::language_pass
