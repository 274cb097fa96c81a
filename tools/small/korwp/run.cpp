// korwp's run: the screen, the options, the user's profile, then load,
// edit and (unless view only) write the file.
#include <csignal>

#include "runtime/base/install/user.h"
#include "runtime/base/services/screen.h"
#include "tools/small/korwp/korwp.h"

namespace kor::korwp {

int run(int argc, char **argv) {
  // A write past a file-size limit fails and is reported like a full
  // device, rather than ending the editor in the middle of a save.
  std::signal(SIGXFSZ, SIG_IGN);
  install_messages();
  screen().init_root_window();
  Settings s;
  if (int r = read_options(argc, argv, s)) return r;
  load_user_profile();
  std::string loaded;
  if (int r = load_file(s.file, loaded)) return r;
  std::string text =
      s.column_mode ? reflowed_text(loaded, s.reserved, s.inner_width) : plain_text(loaded);
  if (int r = edit_text(s, text)) return r;
  if (s.view_only) return kSaved;
  std::string out = s.column_mode ? column_output(text, loaded, s.reserved, s.inner_width)
                                  : plain_output(text);
  return write_file(s.file, out);
}

}  // namespace kor::korwp
