// standin-child: a child program for process tests.  Its arguments are
// steps done in order:
//   exit N        end with exit code N
//   signal N      end by signal N
//   sleep MS      wait MS milliseconds
//   args          print each argument on its own line (between [ and ])
//   env NAME      print the variable's value (or "<unset>")
//   touch FILE    create FILE
//   cwd           print the working directory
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
  for (int i = 1; i < argc; ++i) {
    std::string step = argv[i];
    const char *arg = i + 1 < argc ? argv[i + 1] : "";
    if (step == "exit") return std::atoi(arg);
    if (step == "signal") {
      std::fflush(stdout);
      kill(getpid(), std::atoi(arg));
      pause();
    }
    if (step == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg)));
    if (step == "args") {
      for (int j = 0; j < argc; ++j) std::printf("[%s]\n", argv[j]);
      continue;
    }
    if (step == "cwd") {
      char buf[4096];
      std::printf("%s\n", getcwd(buf, sizeof buf) ? buf : "?");
      continue;
    }
    if (step == "env") {
      const char *v = std::getenv(arg);
      std::printf("%s\n", v ? v : "<unset>");
    }
    if (step == "touch") {
      if (std::FILE *f = std::fopen(arg, "w")) std::fclose(f);
    }
    ++i;
  }
  std::fflush(stdout);
  return 0;
}
