// Display pictures: the picture text a programmer writes (9(5).99,
// zzz,zz9.99-, $$$,$$9.99cr, dd-mmm-yyyy, hh:mm:ss am, x(30)) and the
// normalised mask, type word and width that scan_picture makes of it.
//
// Mask characters: '9' 'z' '*' digits; '$' currency; '-' sign; '(' ')'
// brackets; 'c' 'd' CR and DR (two positions each); '.' decimal point;
// 't' decimal point with trailing-zero blanking; ',' ' ' '/' ':' 'b' '%'
// literals and blanks; 'D' day, 'M' month, 'm' month name, 'Y' two-digit
// year, 'y' four-digit year, 'H' hour, 'h' 12-hour hour, 'I' minutes,
// 'S' seconds, 'P' AM/PM.  Alpha pictures have no mask characters.
#pragma once
#include <string_view>

#include "runtime/base/values/type_word.h"

namespace kor {

struct Picture {
  static constexpr int kMaxMask = 49;  // further mask characters are dropped
  char mask_text[kMaxMask + 1] = {};   // NUL-terminated
  int mask_len = 0;
  type_word type = 0;
  int width = 0;        // output positions
  bool debit = false;   // the picture carries DR
  std::string_view mask() const { return std::string_view(mask_text, mask_len); }
};

constexpr int kPicturePlain = 0;     // only 9 . t v and a leading sign, or only x
constexpr int kPictureEdited = 1;    // needs edit_mask
constexpr int kPictureMalformed = -1;

// Scan a picture text (read up to its end or first NUL).  On -1 the
// picture's fields are not to be used.
int scan_picture(std::string_view text, Picture& pic);

}  // namespace kor
