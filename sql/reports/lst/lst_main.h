// korlst, the listing runner: its start-up in order (options, the
// enquiry text, the extraction file, the output names, the layout, the
// title), the run, and its end.
#pragma once
#include <string>

namespace kor::reports {

// Whether the key input has run out for good (a headless run past its
// script): the acknowledgements then answer at once.
using LstInputEnded = bool (*)();
void set_lst_input_ended(LstInputEnded probe);

// Whether the arguments keep korlst off the screen (-b, -h, -H).
bool lst_batch_arguments(int argc, char **argv);

[[noreturn]] void korlst_main(int argc, char **argv);

}  // namespace kor::reports
