// Documents opened by the program the key store registers for their
// extension: the registered open command, cached for the process, and its
// words with "%1" and "%*" standing for the document and its arguments.
#include <map>
#include <optional>

#include "runtime/base/messages/messages.h"
#include "runtime/base/platform/registry.h"
#include "runtime/base/services/screen.h"
#include "runtime/screen/actions/actions.h"

namespace kor {

namespace {

constexpr int kTypeMax = 99, kCommandMax = 511, kCommandWordsMax = 99;

// An entry without a value records a failed lookup, so the key store is not asked again for that
// extension.
std::map<std::string, std::optional<std::string>>& open_commands() {
  static std::map<std::string, std::optional<std::string>> cache;
  return cache;
}

std::optional<std::string> read_open_command(const std::string& extension) {
  char type[kTypeMax + 1];
  std::string key = "HKEY_CLASSES_ROOT/" + extension;
  // A result of 1 or less counts as no entry, for the type as for its command below.
  if (registry_get(key.c_str(), type, sizeof type) <= 1) return std::nullopt;
  char command[kCommandMax + 1];
  key = "HKEY_CLASSES_ROOT/" + std::string(type) + "/Shell/Open/Command";
  if (registry_get(key.c_str(), command, sizeof command) <= 1) return std::nullopt;
  return std::string(command);
}

}  // namespace

const std::string *registered_open_command(const std::string& extension) {
  auto& cache = open_commands();
  auto it = cache.find(extension);
  if (it == cache.end()) {
    // The message comes with the first failed lookup of an extension; later calls return null
    // silently. The pointer returned stays valid as the map grows, until reset_open_commands.
    it = cache.emplace(extension, read_open_command(extension)).first;
    if (!it->second)
      screen().display_message_fmt("%s %s", get_msg(10086), extension.c_str());
  }
  return it->second ? &*it->second : nullptr;
}

// argv is replaced at the very end, so it is unchanged when -1 is returned. With the command "view
// -o %1 %*" and argv {a.doc, x, y} the result is {view, -o, a.doc, x, y}.
int expand_open_command(const std::string& extension, arg_vector& argv) {
  const std::string *command = registered_open_command(extension);
  if (!command) return -1;
  std::vector<run_word> words = split_run_words(*command);
  arg_vector out;
  int bytes = 0;
  for (std::size_t i = 0; i < words.size() && static_cast<int>(i) < kCommandWordsMax; ++i) {
    const std::string& w = words[i].text;
    // The whole word must match: "/f:%1" is passed on as it stands.
    if (w == "%1") {
      if (!argv.empty()) out.push_back(argv[0]);
    } else if (w == "%*") {
      for (std::size_t j = 1; j < argv.size(); ++j) out.push_back(argv[j]);
    } else {
      // Just the command's own words count here, each with its terminating zero; the document and
      // its arguments do not. The word that passes 500 bytes ends the expansion.
      bytes += static_cast<int>(w.size()) + 1;
      if (bytes > kOpenCommandMax) break;
      out.push_back(w);
    }
  }
  // At most 99 entries are kept, which leaves room for the closing null that kActionArgsMax
  // counts.
  if (out.size() > static_cast<std::size_t>(kActionArgsMax - 1)) out.resize(kActionArgsMax - 1);
  if (out.empty()) return -1;
  argv = std::move(out);
  return 0;
}

void reset_open_commands() { open_commands().clear(); }

}  // namespace kor
