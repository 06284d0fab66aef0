#include "write_dlm.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>

#include "host/session.h"

namespace console {

namespace {

// The build date as IDL modules carry it ("Dec 22 2026"); SOURCE_DATE_EPOCH keeps builds
// reproducible.
std::string today() {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) now = static_cast<std::time_t>(std::atoll(epoch));
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%b %d %Y", &tm);
  return buffer;
}

}  // namespace

int writeDlmFromLibrary(const std::string& library, const std::string& moduleName,
                        const std::string& output, DlmFile info) {
  host::setMessageStream(&std::cerr);
  for (char& c : info.module = moduleName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!host::loadModule(library, info.module)) return 1;
  if (info.buildDate.empty()) info.buildDate = today();
  for (const host::RoutineInfo& r : host::routines()) {
    std::string owner = r.module;
    for (char& c : owner) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (owner != info.module) continue;
    info.routines.push_back({r.name, r.function, r.min_args, std::min(r.max_args, kMaxParams),
                             (r.flags & IDL_SYSFUN_DEF_F_KEYWORDS) != 0});
  }
  info.structures = host::structures();
  host::exitHost();

  const std::string temporary = output + ".tmp";
  {
    std::ofstream out(temporary);
    writeDlm(out, info);
    if (!out) {
      std::cerr << "dlmhost: cannot write " << temporary << '\n';
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::cerr << "dlmhost: cannot write " << output << '\n';
    return 1;
  }
  return 0;
}

}  // namespace console
