// The output latency of the system output. OpenAL Soft 1.19 takes its period only from its
// configuration, which it reads once per process when its first device opens (its system and
// user files, then the file named by ALSOFT_CONF, read last): so the latency is process-wide and
// is supplied, before that first open, through a small configuration file of the library's own.
#pragma once

#include <optional>
#include <string>

namespace audiere {

struct OpenAlPeriod {
  int frames = 0;   // period_size, frames at 44.1 kHz
  int periods = 0;  // periods
};

// The latency setting: "" gives the default (12 ms), "system" leaves OpenAL Soft's own settings
// alone (nullopt), MS is the output buffer in milliseconds, 5..500, in 3 periods; anything else
// gives the default.
std::optional<OpenAlPeriod> openAlPeriodFor(const std::string& setting);
// True for the values the latency key of AUDIERE_PARAMETERS takes: 5..500 or "system".
bool isOpenAlLatency(const std::string& value);

// Once per process, before OpenAL's first device opens: unless the setting is "system" or the
// user has set ALSOFT_CONF, writes period_size and periods to a file of its own, names it in
// ALSOFT_CONF and makes OpenAL Soft read it at once (a loopback device opened and closed); then
// removes the file and ALSOFT_CONF again, so no child process inherits them.
void applyOpenAlLatency(const std::string& setting);

}  // namespace audiere
