// Flag bits of the operations table that the compiler writes and the
// record layout header does not name: the remaining bits of a unit's
// proc_flags, review_flags and entry_flags words, and the flags word of a
// screen mode.  The fields that hold them are described in layout.h.
#pragma once
#include <cstdint>

namespace kor::optab {

// proc_record bytes 66-67, beside the kind and the bits named in layout.h.
namespace proc_flag {
inline constexpr uint16_t find_dropped = 0x0008;      // SCREEN: no key field ACCEPTed
inline constexpr uint16_t index_by_fields = 0x0080;   // PRIMARY index named by its fields
inline constexpr uint16_t primary_different = 0x0100;
inline constexpr uint16_t no_prompt_for_search = 0x0400;
inline constexpr uint16_t prompt_for_search = 0x0800;
inline constexpr uint16_t find_for_currency = 0x1000;
inline constexpr uint16_t stay_in_correct = 0x2000;
}  // namespace proc_flag

// proc_record bytes 68-69.
namespace review_flag {
inline constexpr uint16_t no_column_separators = 0x0040;
inline constexpr uint16_t no_row_separators = 0x0020;
inline constexpr uint16_t review_options = 0x001E;    // the REVIEW-... options
inline constexpr uint16_t modes_passed = 0x4000;      // a DO passed modes before the definition
}  // namespace review_flag

// proc_record bytes 111-112.
namespace entry_flag {
inline constexpr uint16_t no_ok_cancel = 0x0001;
inline constexpr uint16_t position_on_ok = 0x0002;
inline constexpr uint16_t form_entry = 0x0004;
inline constexpr uint16_t sequential_entry = 0x0008;
inline constexpr uint16_t option_in_detail = 0x0010;
}  // namespace entry_flag

// mode_record bytes 12-13.
namespace mode_flag {
inline constexpr uint16_t duplicate = 0x8000;
inline constexpr uint16_t process = 0x4000;
inline constexpr uint16_t once = 0x2000;
inline constexpr uint16_t show_current = 0x1000;
inline constexpr uint16_t lock = 0x0400;
inline constexpr uint16_t always_show = 0x0200;
inline constexpr uint16_t prev_scr = 0x0100;
inline constexpr uint16_t next_scr = 0x0080;
inline constexpr uint16_t prev = 0x0040;
inline constexpr uint16_t next = 0x0020;
inline constexpr uint16_t find = 0x0010;
inline constexpr uint16_t remove = 0x0008;
inline constexpr uint16_t correct = 0x0004;
inline constexpr uint16_t entry = 0x0002;
inline constexpr uint16_t currency = 0x0001;
}  // namespace mode_flag

}  // namespace kor::optab
