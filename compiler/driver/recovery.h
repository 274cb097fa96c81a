// The compiler's exit routine and the recovery point of the per-file loop.
// compiler_exit(-1) while a file is being compiled abandons that file: it
// throws CompileAbort, which the driver catches, and compilation goes on
// with the next file.  Any other call ends the run: it throws CompilerExit,
// which compiler_main turns into the process's exit code after cleaning up.
#pragma once

namespace kor {

// Phase of the recovery point: 0 idle, 1 compiling, 2 closing and writing.
enum class CompilePhase { idle = 0, compiling = 1, writing = 2 };
extern CompilePhase compile_phase;

struct CompileAbort {
  CompilePhase phase;  // the phase the file was abandoned in
};

struct CompilerExit {
  int code;
};

[[noreturn]] void compiler_exit(int code);

// A SIGINT or SIGTERM that arrived is acted on here, on the main thread:
// compiler_exit with the signal number.  Called by the line source and
// after each child program.
void check_interrupt();

}  // namespace kor
