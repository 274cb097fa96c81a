// korsql's main function: one enquiry from its start to its exit code.
#pragma once

namespace kor::sql {

// Never returns: the run ends through prog_exit.
[[noreturn]] void korsql_main(int argc, char **argv);

}  // namespace kor::sql
