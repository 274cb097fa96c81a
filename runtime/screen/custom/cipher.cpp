// The customisation-file cipher: state from the key, wheels drawn from
// its bits, bars from its bytes, and one substitution per character.
#include "runtime/screen/custom/cipher.h"

#include <cstdlib>
#include <cstring>

namespace kor {

namespace {

// Pins on each wheel, 131 in all. No two sizes share a factor, so the wheels come back to their
// common start only after the product of the sizes, 101405850 steps.
constexpr int kWheelSize[kCipherWheels] = {26, 25, 23, 21, 19, 17};
// Each wheel has its own bit, so the sum of the pins in cipher_step is a mask telling which wheels
// are set.
constexpr unsigned char kWheelWeight[kCipherWheels] = {32, 16, 8, 4, 2, 1};

bool passes(unsigned char c) { return c == '\n' || c == ' ' || c == '\t'; }
bool lower(int c) { return c >= 'a' && c <= 'z'; }

// Seven bits are taken from a byte, lowest first: bit 9 is bit 2 of byte 1.
int bit_at(const unsigned char *state, int n) { return (state[n / 7] >> (n % 7)) & 1; }

bool valid_key_text(const char *v) {
  if (!v || std::strlen(v) != kCustomKeyLength) return false;
  for (const char *p = v; *p; ++p)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
          *p == '-'))
      return false;
  return true;
}

}  // namespace

std::string custom_key_text() {
  const char *v = std::getenv("KORVMTKEY");
  return valid_key_text(v) ? v : kCustomKeyDefault;
}

// A key that is too long fails before the state is touched.
bool cipher_start(cipher_state& s, const char *key, size_t length) {
  if (length > kCipherMaxKey) return false;
  int used = static_cast<int>(length) + 2;
  s.state[0] = kCipherPrefix[0];
  s.state[1] = kCipherPrefix[1];
  std::memcpy(s.state + 2, key, length);
  // The rest is filled from the bytes before it: a key of 5 gives used = 7, so byte 7 is byte 6
  // xor byte 0.
  for (int i = used; i < kCipherStateSize; ++i) s.state[i] = s.state[i - 1] ^ s.state[i - used];
  int bit = 0, pin = 0;
  for (int w = 0; w < kCipherWheels; ++w)
    for (int p = 0; p < kWheelSize[w]; ++p) s.pins[pin++] = bit_at(s.state, bit++) * kWheelWeight[w];
  for (int i = 0; i < kCipherBars; ++i) s.bars[i] = kBarMasks[s.state[i] % 28];
  for (int& p : s.position) p = 0;
  return true;
}

// Gives a shift of 0 to 25, the number of bars that share a bit with the pins now showing, and
// turns each wheel by one. One call per character, blanks included, keeps both directions in step.
int cipher_step(cipher_state& s) {
  int a = 0, base = 0;
  for (int w = 0; w < kCipherWheels; ++w) {
    a += s.pins[base + s.position[w]];
    if (++s.position[w] == kWheelSize[w]) s.position[w] = 0;
    base += kWheelSize[w];
  }
  int n = 0;
  for (unsigned char bar : s.bars) n += (bar & a) != 0;
  return n % 26;
}

unsigned char decipher_byte(unsigned char c, int k) {
  if (passes(c)) return c;
  // Subtracting from the shift makes the substitution its own inverse, apart from the corrections
  // below.
  int t = (k - c - kCipherOffset) & 0xFF;
  if (lower(t) && c > 'z') t += 26;
  else if (t > 'z' && lower(c)) t -= 26;
  // A result that would be a newline, blank or tab is dropped for the input byte, so such
  // characters come only from themselves.
  if (passes(static_cast<unsigned char>(t))) return c;
  return static_cast<unsigned char>(t);
}

// The output needs room for the input and its end mark; it may be the same buffer, as each byte is
// read before it is written. A failed start gives an empty text and null.
char *decipher_text(const char *key, const char *in, char *out) {
  cipher_state s;
  if (!cipher_start(s, key, std::strlen(key))) {
    out[0] = 0;
    return nullptr;
  }
  size_t i = 0;
  for (; in[i]; ++i) {
    int k = cipher_step(s);
    out[i] = static_cast<char>(decipher_byte(static_cast<unsigned char>(in[i]), k));
  }
  out[i] = 0;
  return out;
}

int encipher_byte(unsigned char p, int k) {
  if (p == 0) return -1;
  if (passes(p)) return p;
  int direct = (k - p - kCipherOffset) & 0xFF;
  // The direct inverse is used only if it deciphers back; otherwise all byte values but 0, which
  // would end the text, are tried in order.
  if (direct != 0 && decipher_byte(static_cast<unsigned char>(direct), k) == p) return direct;
  for (int c = 1; c < 256; ++c)
    if (decipher_byte(static_cast<unsigned char>(c), k) == p) return c;
  return -1;
}

int encipher_text(const std::string& key, const char *in, size_t n, std::string& out,
                  size_t *bad_at) {
  cipher_state s;
  out.clear();
  if (!cipher_start(s, key.data(), key.size())) {
    if (bad_at) *bad_at = 0;
    return -1;
  }
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    int c = encipher_byte(static_cast<unsigned char>(in[i]), cipher_step(s));
    if (c < 0) {
      if (bad_at) *bad_at = i;
      // No partial text is left behind; bad_at tells which character had no cipher byte.
      out.clear();
      return -1;
    }
    out.push_back(static_cast<char>(c));
  }
  return 0;
}

std::string last_component(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The file's name is part of the key, so a renamed file no longer deciphers with it, while one
// moved to another directory does.
std::string custom_file_key(const std::string& path) { return last_component(path) + custom_key_text(); }

}  // namespace kor
