// The library's few lines on stderr: each kind is said once per process, in one write.
#pragma once

#include <string>

namespace audiere {

enum class Notice {
  SoundDiscarded,     // no system output: sound goes to "null"
  DeviceSetting,      // AUDIERE_DEVICE cannot be honoured
  ParameterSetting,   // AUDIERE_PARAMETERS holds a key or value the library does not take
};

// Prints "audiere: " text and a line end on stderr unless a notice of this kind was printed.
void noticeOnce(Notice kind, const std::string& text);

}  // namespace audiere
