// Upper and lower case of texts, aware of double-byte characters.
#include "runtime/base/values/letter_case.h"

#include "runtime/base/install/regional.h"

namespace kor {

// Changes the letters from..to by delta in s[0..n) (n < 0: up to the NUL).
static int change_case(char *s, long n, char from, char to, int delta) {
  bool dbcs = regional().char_mode == 'D';
  int changed = 0;
  for (long i = 0; n < 0 ? s[i] != '\0' : i < n; ++i) {
    char c = s[i];
    if (dbcs && (static_cast<unsigned char>(c) & 0x80)) {
      if (n < 0 ? s[i + 1] == '\0' : i + 1 >= n) break;
      ++i;  // the second byte belongs to the character
      continue;
    }
    if (c >= from && c <= to) {
      s[i] = static_cast<char>(c + delta);
      changed = 1;
    }
  }
  return changed;
}

int lower_str(char *s) { return s ? change_case(s, -1, 'A', 'Z', 'a' - 'A') : 0; }
int upper_str(char *s) { return s ? change_case(s, -1, 'a', 'z', 'A' - 'a') : 0; }
int lower_str(std::string& s) {
  return change_case(s.data(), static_cast<long>(s.size()), 'A', 'Z', 'a' - 'A');
}
int upper_str(std::string& s) {
  return change_case(s.data(), static_cast<long>(s.size()), 'a', 'z', 'A' - 'a');
}

}  // namespace kor
