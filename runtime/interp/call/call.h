// CALL, COMMAND and QUERY at run time.  CALL runs the other program in
// this process as a run of its own on top of the caller's (its own run
// frame, parameters, working directory and environment, all undone when
// it ends), or, with EXTERNAL, LEAVE-FILES-OPEN, NO-WAIT or BATCH, as a
// child korspl that hands its values back through a return-parameters
// file.  COMMAND starts a command, QUERY the enquiry runner korsql.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/base/os/process.h"

namespace kor {

// The flags of a command record (bytes 0-1).
inline constexpr uint16_t CALL_NO_WAIT = 0x0001;
inline constexpr uint16_t CALL_SPOOL = 0x0002;
inline constexpr uint16_t CALL_NO_PAUSE = 0x0008;
inline constexpr uint16_t CALL_BATCH = 0x0010;
inline constexpr uint16_t CALL_NO_REFRESH = 0x0020;
inline constexpr uint16_t CALL_NO_XTERM = 0x0040;
inline constexpr uint16_t CALL_LEAVE_FILES_OPEN = 0x0080;
inline constexpr uint16_t CALL_EXTERNAL = 0x0100;

// The CALL statement (record: its command record; branch: not 0 when the
// statement has its own error handling, which also quiets the loader).
// 1 when the called program ran to its end, else 0.
int call_program(uint32_t record, uint32_t branch);

// COMMAND (kind 62), QUERY (64) and CALL run as a child (63).  1 on
// success, else 0; with an error branch most failures show no message.
int run_child(int kind, uint32_t record, uint32_t branch);

// Store returned values into the return fields of the list at returns:
// from texts (an in-process CALL) or from the return-parameters file (a
// child), which is removed afterwards.  Too few values, or a file that
// cannot be opened, end the run.
void load_return_values(uint32_t returns, const std::vector<std::string> *texts,
                        const std::string *file);

// Change the working directory (through the file server when one is
// connected); an existing CWD variable follows.  1, or 0 with errno set.
int change_dir(const std::string& path);

// The parameter texts of the parameter list at first, at most limit of
// them counted by expression (per_element: by array element, as a child's
// command line counts them), appended to argv.
void add_parameter_texts(uint32_t first, int32_t limit, bool per_element, arg_vector& argv);

// The limit of a command record's maximum expression (9999 without one).
int32_t parameter_limit(uint32_t max_expr);

// A name of the command record's expressions as text (at most 259
// characters).
std::string expression_text(uint32_t expr);

// COMMAND: the argument vector that runs name with its parameters.  A
// plain word is started directly along PATH; anything else is a command
// line read by /bin/sh, which gets the parameters as separate arguments
// and never parses them.
arg_vector command_vector(const std::string& name, const arg_vector& params);

}  // namespace kor
