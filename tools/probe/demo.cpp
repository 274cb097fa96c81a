// korprobe demo: run the demonstration of every command that offers one
// (commands named "demo-*"), in name order.
#include <cstdio>

#include "tools/probe/probe.h"

PROBE_COMMAND(probe_demo, "demo", "show what the runtime library does, command by command") {
  (void)args;
  std::printf("KORVEL-4GL runtime library probe\n");
  return 0;
}
