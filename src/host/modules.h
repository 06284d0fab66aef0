// Loaded modules, and which module the host is working for at a given moment. Internal to the
// host library.
#pragma once

#include <string>

namespace host::detail {

// The module whose IDL_Load or routine is running; "" for the host itself.
std::string currentModule();
// Removes the exit handlers a module registered (its code is about to go away).
void removeExitHandlers(const std::string& module);
void clearExitHandlers();

}  // namespace host::detail
