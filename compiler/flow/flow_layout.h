// The operand layouts of the procedural operations are those the executor
// reads (runtime/optab/op_layout.h); here are the few values only the
// statement compilers write.
#pragma once
#include <cstdint>

#include "runtime/optab/op_layout.h"

namespace kor::oprec {

// DO flags (bytes 7-8 of operations 57 and 58), beside op_do::SUB_SCREEN.
namespace do_flag {
inline constexpr std::uint16_t LOCAL = 0x0001, NEXT = 0x0002, SAME = 0x0800, SHOW = 0x1000,
                               ONCE = 0x2000;
}

// The type words of CASE values that name a screen mode or the word show.
namespace case_value_type {
inline constexpr std::uint16_t mode = 0x2100, show = 0x2500;
}

// The obsolete DRILL-DOWN-LEVEL setting of operation 74.
inline constexpr int SETTING_DRILL_DOWN_LEVEL = 5;

}  // namespace kor::oprec
