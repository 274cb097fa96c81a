// The end of every run: prog_exit, staged so that a failure while shutting
// down (which comes back here) goes on with the next stage; the restart
// points through which the end of a CALLed run hands control back to its
// caller; and the -r result file.
#pragma once
#include <cstdint>

namespace kor {

struct ProgFrame;
struct ScreenFrame;

// Never returns to its caller: ends the process with status, or resumes
// an armed restart point (by throwing RunRestart).
[[noreturn]] void prog_exit(int status);

// Ends the process at once with status: no stage, no result file.
[[noreturn]] void end_process_now(int status);

// Free every program of the current run and the run's own resources.
void free_run_programs();
// Free everything the current program owns.
void free_program_tables();

// The state of the end of the run.
struct ExitState {
  int16_t in_exit = 0;          // set on the first entry of prog_exit
  int16_t exit_stage = 0;       // 0 before shutting down, then 1 to 4; never goes back
  int16_t restart_allowed = 1;  // cleared by a close request
};
ExitState& exit_state();

// What prog_exit throws to resume a restart point: the run frame whose
// point it is (nullptr: the server restart point).
struct RunRestart {
  ProgFrame *run;
};

// An armed restart point: the frame that arms it catches RunRestart for
// its run and calls resume(), which puts back what was current when it
// was armed (the program, the screen-frame stack, the held sections, the
// evaluation stack).  Points nest; the destructor disarms.
class RestartPoint {
 public:
  // run: the run frame of the CALLed program (nullptr: the server's).
  explicit RestartPoint(ProgFrame *run);
  ~RestartPoint();
  RestartPoint(const RestartPoint&) = delete;
  RestartPoint& operator=(const RestartPoint&) = delete;
  bool owns(const RunRestart& r) const { return r.run == run_; }
  void resume();

 private:
  ProgFrame *run_;
  ProgFrame *program_;
  ScreenFrame *screen_top_;
  int held_;
  int stack_top_;
  RestartPoint *outer_;
  friend bool restart_armed(ProgFrame *run);
};

// The run frame keeps the environment of its start; the end of the run
// puts it back.
void save_run_environment(ProgFrame& run);

// Is a restart point armed for the run frame (nullptr: the server's)?
bool restart_armed(ProgFrame *run);

// The process ending at the end of prog_exit (tests replace it; the
// replacement should not return).  nullptr: the standard exit.
using process_end = void (*)(int status);
process_end set_process_end(process_end end);

// Forget the state of the end of the run (tests).
void reset_exit_state();

}  // namespace kor
