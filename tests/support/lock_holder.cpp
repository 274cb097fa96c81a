// lock_holder FILE KEY MARKER: reads the record of FILE (a record
// manager file) whose first key is KEY with a single-record lock, writes
// MARKER once the lock is held, and holds it until it is killed.  A KEY
// written "hex:" and hex digits gives the key's bytes (a binary number
// key, say).  Exit status: the record manager's status when the read
// failed, 2 for a wrong argument.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/data/recman/recman.h"

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: lock_holder FILE KEY MARKER\n");
    return 2;
  }
  uint8_t pos[kor::recman_pos_block_size] = {};
  char key[kor::recman_key_max] = {};
  std::strncpy(key, argv[1], sizeof key - 1);
  char owner[1] = {0};
  uint16_t length = 0;
  if (int st = kor::recman_call(kor::recman_open, pos, owner, &length, key, 0)) return st;
  std::memset(key, 0, sizeof key);
  if (std::strncmp(argv[2], "hex:", 4) == 0) {
    const char *hex = argv[2] + 4;
    size_t n = std::strlen(hex);
    if (n % 2 || n / 2 > sizeof key - 1) return 2;
    for (size_t i = 0; i < n / 2; ++i) {
      unsigned byte = 0;
      if (std::sscanf(hex + 2 * i, "%2x", &byte) != 1) return 2;
      key[i] = static_cast<char>(byte);
    }
  } else {
    std::strncpy(key, argv[2], sizeof key - 1);
  }
  static char data[4096];
  length = sizeof data;
  int st = kor::recman_call(kor::recman_get_equal + kor::recman_lock_single, pos, data, &length, key, 0);
  if (st) return st;
  if (FILE *m = std::fopen(argv[3], "w")) std::fclose(m);
  for (;;) pause();
}
