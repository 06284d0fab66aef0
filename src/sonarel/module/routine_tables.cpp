/*
 * Pairs the routines of methods.h with the names, argument limits and flags the host calls them
 * by, in two tables because IDL_SysRtnAdd takes functions and procedures in separate calls.
 */
#include "routine_tables.h"

#include "methods/methods.h"

namespace sonarel {

namespace {

// The object itself arrives as argv[0] and counts in the limits: PLAY's 1 to 4 means self plus up
// to three optional arguments, which sonarelPlay detects through argc.
constexpr std::int32_t METHOD = IDL_SYSFUN_DEF_F_METHOD;
constexpr std::int32_t METHOD_KEYWORDS = IDL_SYSFUN_DEF_F_METHOD | IDL_SYSFUN_DEF_F_KEYWORDS;

}  // namespace

// entry, name, minimum and maximum arguments (self included), flags, extra
const std::array<IDL_SYSFUN_DEF2, 3> functionTable = {{
    {{.fun = testCallback}, "TESTCALLBACK", 1, 1, 0, 0},
    {{.fun = sonarelInit}, "SONAREL::INIT", 2, 2, METHOD_KEYWORDS, 0},
    {{.fun = sonarelIsPlaying}, "SONAREL::ISPLAYING", 1, 1, METHOD, 0},
}};

// A new row needs the array size raised both here and in the header.
const std::array<IDL_SYSFUN_DEF2, 12> procedureTable = {{
    {{.pro = sonarelCleanup}, "SONAREL::CLEANUP", 1, 1, METHOD, 0},
    {{.pro = sonarelGetProperty}, "SONAREL::GETPROPERTY", 1, 1, METHOD_KEYWORDS, 0},
    {{.pro = sonarelLoadFile}, "SONAREL::LOADFILE", 2, 2, METHOD_KEYWORDS, 0},
    {{.pro = sonarelPause}, "SONAREL::PAUSE", 1, 1, METHOD, 0},
    {{.pro = sonarelPan}, "SONAREL::PAN", 2, 2, METHOD, 0},
    {{.pro = sonarelPlay}, "SONAREL::PLAY", 1, 4, METHOD, 0},
    {{.pro = sonarelResume}, "SONAREL::RESUME", 1, 1, METHOD, 0},
    {{.pro = sonarelRewind}, "SONAREL::REWIND", 1, 1, METHOD, 0},
    {{.pro = sonarelPitchShift}, "SONAREL::PITCHSHIFT", 2, 2, METHOD, 0},
    {{.pro = sonarelSetProperty}, "SONAREL::SETPROPERTY", 1, 1, METHOD_KEYWORDS, 0},
    {{.pro = sonarelStop}, "SONAREL::STOP", 1, 1, METHOD, 0},
    {{.pro = sonarelTestCallback}, "SONAREL::TESTCALLBACK", 2, 2, METHOD, 0},
}};

}  // namespace sonarel
