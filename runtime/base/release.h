// The system's release banner: the one definition that the engine, the
// compiler's release macros and the korvel_release built-in read.
#pragma once

namespace kor {

inline constexpr const char kReleaseBanner[] = "@(#) KORVEL-4GL Release 6.5 v1.5";

// The release itself, after "Release ".
inline constexpr const char *kEngineRelease = kReleaseBanner + 24;

}  // namespace kor
