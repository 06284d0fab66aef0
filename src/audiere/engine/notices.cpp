/*
 * Writes a line to stderr the first time its kind comes up; an atomic flag per kind settles races.
 */
#include "engine/notices.h"

#include <atomic>
#include <cstdio>

namespace audiere {
namespace {

constinit std::atomic<bool> said[3] = {};

}  // namespace

void noticeOnce(Notice kind, const std::string& text) {
  if (said[static_cast<int>(kind)].exchange(true)) return;
  const std::string line = "audiere: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace audiere
