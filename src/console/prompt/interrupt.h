// Ctrl-C: the signal handler only raises a flag; the evaluator looks at it between statements
// and while it waits, and stops the running statement.
#pragma once

namespace console {

// Thrown by the evaluator when an interrupt is taken: the REPL reports it and goes on, a file
// run ends with status 130.
struct Interrupted {};

// Installs the SIGINT handler (no SA_RESTART, so a waiting select() or read() returns).
void installInterruptHandler();
void requestInterrupt();  // async-signal-safe
bool interruptPending();
void clearInterrupt();
// Readable once an interrupt is requested, whichever thread took the signal: for the prompt's
// select(). -1 before the handler is installed.
int interruptWakeDescriptor();
// Throws Interrupted when an interrupt is pending (and clears it).
void checkInterrupt();
// Sleeps `seconds`, waking only when the time is up or the interrupt comes (then it throws
// Interrupted).
void sleepInterruptibly(double seconds);

}  // namespace console
