// The file routines, with the signatures of IDL_SYSRTN_FUN and IDL_SYSRTN_PRO.
#pragma once

#include "idl_c_api.h"

namespace sonarel_sound {

// data = SONAREL_READ(file [, rate] [, RANGE=[first, last]] [, /DOUBLE] [, TITLE=t] [, ARTIST=a] [, ALBUM=b])
IDL_VPTR sonarelRead(int argc, IDL_VPTR argv[], char* argk);
// ok = SONAREL_QUERY(file [, info]): 1 and a SONAREL_FILE_INFO structure, or 0
IDL_VPTR sonarelQuery(int argc, IDL_VPTR argv[], char* argk);
// SONAREL_WRITE, file, data, rate [, /FLOAT] [, BITS=16|24] [, QUALITY=q] [, /SCALE] [, TITLE=] [, ARTIST=] [, ALBUM=]
void sonarelWrite(int argc, IDL_VPTR argv[], char* argk);

}  // namespace sonarel_sound
