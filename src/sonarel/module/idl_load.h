// The module's one exported entry point, called by the host right after loading.
#pragma once

#include <cstdint>

#define SONAREL_EXPORT __attribute__((visibility("default")))

// 1 when the module is loaded (also after a refused routine table), 0 when the host refuses
// the message block.
extern "C" SONAREL_EXPORT std::int32_t IDL_Load();
