#include "module/file_routine_tables.h"

#include "routines/file_routines.h"

namespace sonarel_sound {

// entry, name, minimum and maximum arguments, flags, extra
const std::array<IDL_SYSFUN_DEF2, 2> fileFunctionTable = {{
    {{.fun = sonarelQuery}, "SONAREL_QUERY", 1, 2, 0, 0},
    {{.fun = sonarelRead}, "SONAREL_READ", 1, 2, IDL_SYSFUN_DEF_F_KEYWORDS, 0},
}};

const std::array<IDL_SYSFUN_DEF2, 1> fileProcedureTable = {{
    {{.pro = sonarelWrite}, "SONAREL_WRITE", 3, 3, IDL_SYSFUN_DEF_F_KEYWORDS, 0},
}};

}  // namespace sonarel_sound
