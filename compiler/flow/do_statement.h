// DO, EXIT, RE-ENTER and BACK-TO-DETAIL register themselves with the
// dispatcher; what they need of the field-entry compiler is here.
#pragma once
#include <cstdint>
#include <functional>

namespace kor {

// The field-entry operation RE-ENTER goes back to: the newest entry of
// the screen body's list on the current path for the field (0: the
// newest of any field), passing over SUPPRESS, READ-ONLY and display-only
// entries; 0 when there is none.  With the refresh flag (REFRESH) the
// entry of the field compiled so far in the screen body, whatever its
// kind.  The ACCEPT compiler installs it; unset, nothing is found.
extern std::function<std::uint32_t(std::uint32_t field, std::uint32_t object, bool refresh)>
    find_accept;

}  // namespace kor
