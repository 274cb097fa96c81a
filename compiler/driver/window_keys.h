// The hot-key actions of korcmp's message window.  A compiler has no
// screen to customise, no program to tell about and no help of its own:
// the keys answer with a short message.  The program that owns the
// screen runtime plugs them into its hot-key dispatcher.
#pragma once
#include <string>

namespace kor {

// The customiser key: "Sorry, this screen cannot be customized"; 0.
int no_customize();
// The program-information key: "USER=<login>, CWD=<directory>" (with the
// terminal's name between them when there is one).
void show_user_info();
// The help keys: the pending help text once (it is then forgotten), else
// "Sorry, no more help available"; 0.
int no_more_help(std::string& pending);

}  // namespace kor
