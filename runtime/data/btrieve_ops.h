// The operations of the record-manager driver, each as a sequence of
// record-manager calls on one slot.
#pragma once
#include <cstdint>

#include "runtime/base/os/signals.h"
#include "runtime/data/btrieve_internal.h"

namespace kor::btrieve {

struct Request {
  int op;
  uint32_t flags;
  int handle;
  unsigned char *buffer;
  int length;
  int key_no;
  const unsigned char *object;
  uint32_t fields;
};

// Carries the operation out.  0: success, the result in result; above 0:
// a record-manager status still to be mapped; -1: iserrno already set.
int run_operation(const Request& rq, int& result);

// op_read alone, as run_operation carries it out.
int read_operation(const Request& rq);

// A local operation with signals held: its status mapped into iserrno, -1
// for any failure, else the operation's result.
template <class Run>
int run_held(const Request& rq, Run run) {
  iserrno = 0;
  hold_signals();
  int result = 0;
  int status = run(rq, result);
  if (status > 0) map_status(status);
  if (status != 0) result = -1;
  release_signals();
  return result;
}

}  // namespace kor::btrieve
