// The keyed wheel machine that turns ".vmt" files and their index into
// text: six pin wheels and a cage of 27 bars set up from the key, one
// wheel count per character.  Line feeds, blanks and tabs pass unchanged.
#pragma once
#include <cstddef>
#include <string>

#include "runtime/screen/custom/cipher_values.h"

namespace kor {

inline constexpr int kCipherWheels = 6;
inline constexpr int kCipherPins = 26 + 25 + 23 + 21 + 19 + 17;
inline constexpr int kCipherBars = 27;
inline constexpr int kCipherStateSize = 130;

// Everything the machine needs, in one fixed block.
struct cipher_state {
  unsigned char state[kCipherStateSize];
  unsigned char pins[kCipherPins];   // each pin 0 or its wheel's weight
  unsigned char bars[kCipherBars];   // the wheels each bar engages
  int position[kCipherWheels];
};

// Sets the machine up from a key of `length` bytes; false (and nothing
// set) when the key is longer than the state holds.
bool cipher_start(cipher_state& s, const char *key, size_t length);

// The wheel count for the next character (0..25); the wheels step on.
int cipher_step(cipher_state& s);

// The plain byte an enciphered byte c stands for at wheel count k.
unsigned char decipher_byte(unsigned char c, int k);

// Deciphers `in` up to its first NUL into `out` (at least as large as the
// input), ends it with a NUL and returns out; a key longer than the state
// holds gives nullptr and an empty out.
char *decipher_text(const char *key, const char *in, char *out);

// The enciphered byte that stands for p at wheel count k, or -1 when none
// does (and for NUL).
int encipher_byte(unsigned char p, int k);

// Enciphers n bytes; -1 with the index of the first byte that cannot be
// carried at its place (or a too long key: index 0), else 0.
int encipher_text(const std::string& key, const char *in, size_t n, std::string& out,
                  size_t *bad_at);

// The key of a file: its last path component and the key text.
std::string custom_file_key(const std::string& path);

// The last component of a path (after the last '/' or '\').
std::string last_component(const std::string& path);

}  // namespace kor
