// Where the build puts the module.
#pragma once

#include <string>

namespace sonarel_test {

inline std::string modulePath() { return std::string(SONAREL_MODULE_DIR) + "/sonarel.so"; }

}  // namespace sonarel_test
