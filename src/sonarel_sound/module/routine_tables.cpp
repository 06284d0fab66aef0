#include "module/routine_tables.h"

#include "routines/routines.h"

namespace sonarel_sound {

// entry, name, minimum and maximum arguments, flags, extra
const std::array<idl::RoutineEntry, 1> functionTable = {{
    {{.function = sonarelSoundPlaying}, "SONAREL_SOUND_PLAYING", 0, 0, 0, 0},
}};

const std::array<idl::RoutineEntry, 2> procedureTable = {{
    {{.procedure = sonarelSound}, "SONAREL_SOUND", 2, 2, idl::ROUTINE_KEYWORDS, 0},
    {{.procedure = sonarelSoundStop}, "SONAREL_SOUND_STOP", 0, 0, 0, 0},
}};

}  // namespace sonarel_sound
