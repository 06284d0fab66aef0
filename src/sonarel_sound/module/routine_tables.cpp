#include "module/routine_tables.h"

#include "routines/routines.h"

namespace sonarel_sound {

// entry, name, minimum and maximum arguments, flags, extra
const std::array<IDL_SYSFUN_DEF2, 1> functionTable = {{
    {{.fun = sonarelSoundPlaying}, "SONAREL_SOUND_PLAYING", 0, 0, 0, 0},
}};

const std::array<IDL_SYSFUN_DEF2, 2> procedureTable = {{
    {{.pro = sonarelSound}, "SONAREL_SOUND", 2, 2, IDL_SYSFUN_DEF_F_KEYWORDS, 0},
    {{.pro = sonarelSoundStop}, "SONAREL_SOUND_STOP", 0, 0, 0, 0},
}};

}  // namespace sonarel_sound
