#include "file_test.h"

#include <cstdio>

namespace sonarel {

bool fileOpens(const std::string& fileName) {
  std::FILE* file = std::fopen(fileName.c_str(), "r");
  if (!file) return false;
  std::fclose(file);
  return true;
}

}  // namespace sonarel
