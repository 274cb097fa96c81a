// Letter case of texts: the ASCII letters only.  In the installation's
// double-byte mode (character mode 'D') a byte with its high bit set
// starts a two-byte character, and both its bytes are left alone.
#pragma once
#include <string>

namespace kor {

// Change the string in place; 1 when a letter was changed, else 0.
int lower_str(char *s);
int upper_str(char *s);
int lower_str(std::string& s);
int upper_str(std::string& s);

}  // namespace kor
