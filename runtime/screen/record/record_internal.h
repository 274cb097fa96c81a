// What the data-entry engine's files share: the screen's PRIMARY object,
// query and CONFIRM, the mode's entry kind, and the customisation's
// trigger points a mode raises.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/interp/frames/screen_frame.h"
#include "runtime/interp/select/select.h"
#include "runtime/optab/layout.h"
#include "runtime/optab/writer_layout.h"

namespace kor {

namespace MF = optab::mode_flag;

// The proc_record's PRIMARY (object_desc, 0 none), the top frame's query
// and the CONFIRM operation (0 none).
uint32_t primary_of(uint32_t proc);
SelQuery *screen_query();
uint32_t confirm_of(uint32_t proc);
// The confirm_record of a CONFIRM operation.
optab::Rec confirm_record_of(uint32_t confirm);
bool form_entry_screen(uint32_t proc);
bool review_screen(uint32_t proc);
// The entry kind the accept loop takes: 2 ENTRY, 4 ENTRY and CORRECT, else 0.
int entry_kind(uint32_t mode_flags);
// The current mode's name ("" without one).
std::string current_mode_name();
// Raises a customisation trigger point with the mode's name: 0, or -1
// when its action failed.
int raise_mode_trigger(uint32_t point);
inline constexpr uint32_t kTriggerNotConfirmed = 0x2000, kTriggerConfirmed = 0x4000,
                          kTriggerBeforeConfirm = 0x8000;

// 0 on a current row (the query's, else the object's), else not.
bool has_current_record(uint32_t object, SelQuery *q);
// The fields of the screen shown again with their values.
void redisplay_fields(uint32_t proc);

// Ends a mode; confirm_done: the CONFIRM already ran its NOT-CONFIRMED block.
int32_t finish_entry_mode(uint32_t proc, int result, uint32_t mode_flags, bool abandon,
                          bool changed, bool confirm_done);

}  // namespace kor
