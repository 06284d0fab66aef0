/*
 * Binds each routine name to its C++ entry point, with the argument counts and flags the host is
 * given at registration. IDL_Load passes the two arrays to the host separately, functions first.
 * The methods lean on these counts: sonarelPan reads argv[1] without looking at argc because its
 * minimum is 2.
 */
#include "routine_tables.h"

#include "methods/methods.h"

namespace sonarel {

namespace {

constexpr std::int32_t METHOD = idl::ROUTINE_METHOD;
// Needed by routines that process argk; keywords are not counted as arguments, so GETPROPERTY
// stays at 1.
constexpr std::int32_t METHOD_KEYWORDS = idl::ROUTINE_METHOD | idl::ROUTINE_KEYWORDS;

}  // namespace

// entry, name, minimum and maximum arguments (self included), flags, extra
const std::array<idl::RoutineEntry, 3> functionTable = {{
    {{.function = testCallback}, "TESTCALLBACK", 1, 1, 0, 0},
    {{.function = sonarelInit}, "SONAREL::INIT", 2, 2, METHOD_KEYWORDS, 0},
    {{.function = sonarelIsPlaying}, "SONAREL::ISPLAYING", 1, 1, METHOD, 0},
}};

// PLAY's 1 to 4 is self plus optional volume, pan and pitch shift, matching the argc tests in
// sonarelPlay.
const std::array<idl::RoutineEntry, 12> procedureTable = {{
    {{.procedure = sonarelCleanup}, "SONAREL::CLEANUP", 1, 1, METHOD, 0},
    {{.procedure = sonarelGetProperty}, "SONAREL::GETPROPERTY", 1, 1, METHOD_KEYWORDS, 0},
    {{.procedure = sonarelLoadFile}, "SONAREL::LOADFILE", 2, 2, METHOD_KEYWORDS, 0},
    {{.procedure = sonarelPause}, "SONAREL::PAUSE", 1, 1, METHOD, 0},
    {{.procedure = sonarelPan}, "SONAREL::PAN", 2, 2, METHOD, 0},
    {{.procedure = sonarelPlay}, "SONAREL::PLAY", 1, 4, METHOD, 0},
    {{.procedure = sonarelResume}, "SONAREL::RESUME", 1, 1, METHOD, 0},
    {{.procedure = sonarelRewind}, "SONAREL::REWIND", 1, 1, METHOD, 0},
    {{.procedure = sonarelPitchShift}, "SONAREL::PITCHSHIFT", 2, 2, METHOD, 0},
    {{.procedure = sonarelSetProperty}, "SONAREL::SETPROPERTY", 1, 1, METHOD_KEYWORDS, 0},
    {{.procedure = sonarelStop}, "SONAREL::STOP", 1, 1, METHOD, 0},
    {{.procedure = sonarelTestCallback}, "SONAREL::TESTCALLBACK", 2, 2, METHOD, 0},
}};

}  // namespace sonarel
