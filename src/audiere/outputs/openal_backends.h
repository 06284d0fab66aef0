// Which of OpenAL Soft's backends the process loads. OpenAL Soft starts every backend it is
// built with at its first call (the PulseAudio and JACK ones connect to their servers, and
// libpulse prints when it cannot make its folders), and chooses them once per process: a
// process whose first output is the null or wav mix loads the null backend only.
#pragma once

namespace audiere {

// Once per process, before OpenAL's first call: with systemOutput false, makes OpenAL Soft
// start with its null backend alone (through ALSOFT_DRIVERS, set for that first call and
// restored to the user's value afterwards).
void chooseOpenAlBackends(bool systemOutput);

// True when the process's OpenAL has its system backends: a system output can open.
bool openAlSystemBackendsLoaded();

}  // namespace audiere
