// Printing and reporting: every line goes to the message stream with a leading "% "; the action
// code decides whether the caller goes on (0), unwinds to the dispatcher (2) or nothing is
// printed (4). Internal to the host library.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "host_messages.h"

namespace host::detail {

std::ostream& messageStream();
// Prints each line of `text` with "% " in front, in one write.
void printLines(std::string_view text);
// The same for an error's message, the start of a report that where execution halted ends
// (host/line_writer.h): no other thread's line lands between the two.
void printReportStart(std::string_view text);
// Expands "%N", "%s" (successive arguments) and "%%".
std::string expand(std::string_view format, std::initializer_list<std::string_view> args);
// Reports `text` as `action` says. With action 2 it does not return.
void report(int action, const std::string& text);
void report(int action, HostMessage id, std::initializer_list<std::string_view> args = {});
// A module handed an operation something it cannot use: "% OPERATION: what."
void misuse(int action, std::string_view operation, const std::string& what);
[[noreturn]] void unwind(const std::string& text);
// Forgets every message block (the host starts afresh).
void clearMessageBlocks();

}  // namespace host::detail
