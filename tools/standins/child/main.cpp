// standin-child: a child program for process tests.  Its arguments are
// steps done in order:
//   exit N        end with exit code N
//   signal N      end by signal N
//   sleep MS      wait MS milliseconds
//   out FILE      print into FILE from here on (default: standard output)
//   args          print each argument on its own line (between [ and ])
//   env NAME      print the variable's value (or "<unset>")
//   touch FILE    create FILE
//   cwd           print the working directory
//   stdin         read standard input to its end
// Without an exit step it ends with 0.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char **argv) {
  std::FILE *out = stdout;
  for (int i = 1; i < argc; ++i) {
    std::string step = argv[i];
    const char *arg = i + 1 < argc ? argv[i + 1] : "";
    if (step == "exit") {
      std::fflush(out);
      return std::atoi(arg);
    }
    if (step == "signal") {
      std::fflush(out);
      kill(getpid(), std::atoi(arg));
      pause();
    }
    if (step == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg)));
    if (step == "args") {
      for (int j = 0; j < argc; ++j) std::fprintf(out, "[%s]\n", argv[j]);
      continue;
    }
    if (step == "cwd") {
      char buf[4096];
      std::fprintf(out, "%s\n", getcwd(buf, sizeof buf) ? buf : "?");
      continue;
    }
    if (step == "stdin") {
      char buf[4096];
      while (read(0, buf, sizeof buf) > 0) {
      }
      continue;
    }
    if (step == "env") {
      const char *v = std::getenv(arg);
      std::fprintf(out, "%s\n", v ? v : "<unset>");
    }
    if (step == "out") {
      if (std::FILE *f = std::fopen(arg, "w")) out = f;
    }
    if (step == "touch") {
      if (std::FILE *f = std::fopen(arg, "w")) std::fclose(f);
    }
    ++i;
  }
  std::fflush(out);
  return 0;
}
