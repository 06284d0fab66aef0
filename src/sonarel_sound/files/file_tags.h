// The one tag of a name a routine reports (TITLE, ARTIST, ALBUM): the first of that key.
#pragma once

#include "audiere.h"

namespace sonarel_sound {

// The tags the routines report, by their IDL name and the library's key.
struct ReportedTag {
  const char* name;
  const char* key;
};
inline constexpr ReportedTag kReportedTags[] = {{"TITLE", "title"}, {"ARTIST", "artist"}, {"ALBUM", "album"}};

// The value of the first tag whose key is key (lower case, as the library gives keys); "" when none.
const char* firstTag(audiere::SampleSource& source, const char* key);

}  // namespace sonarel_sound
