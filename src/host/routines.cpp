#include "routines.h"

#include <memory>
#include <set>
#include <vector>

#include "messages.h"
#include "modules.h"
#include "names.h"
#include "operation_entry.h"

namespace host::detail {
namespace {

struct Registry {
  // Each routine has its own allocation, so growth of the list does not move the RoutineInfo that
  // findRoutine hands out.
  std::vector<std::unique_ptr<Routine>> module;  // in registration order
  std::vector<std::unique_ptr<Routine>> user;
};

Registry& registry() {
  static auto* r = new Registry;
  return *r;
}

constexpr int kMaxRoutines = 4096;
constexpr std::size_t kMaxName = 128;
constexpr std::int32_t kKnownFlags = 0x01 | IDL_SYSFUN_DEF_F_KEYWORDS | 0x04 | 0x08 | 0x10 |
                                     IDL_SYSFUN_DEF_F_METHOD | 0x40;
constexpr int kUserMaxArgs = 255;

// `key` must already be upper case, as the comparison is exact. The kind is part of the match, so
// a function and a procedure may share a name.
Routine* find(std::vector<std::unique_ptr<Routine>>& list, const std::string& key, bool function) {
  for (auto& r : list)
    if (r->info.function == function && r->info.name == key) return r.get();
  return nullptr;
}

// IDL routine names: letters, digits, '_' and '$', starting with a letter; a method's name is
// CLASS::METHOD.
bool validName(std::string_view name) {
  // Both sides of the separator must be valid in themselves: "A::" fails because its second part
  // is empty.
  const std::size_t sep = name.find("::");
  if (sep != std::string_view::npos)
    return validName(name.substr(0, sep)) && validName(name.substr(sep + 2));
  if (name.empty() || !(name[0] >= 'A' && name[0] <= 'Z')) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$')) return false;
  return true;
}

// Says what is wrong with entry `i`, "" when it is usable.
std::string entryProblem(const IDL_SYSFUN_DEF2& e, int i, bool function) {
  const std::string at = "entry " + std::to_string(i);
  const std::size_t len = boundedLength(e.name, kMaxName);
  if (len == std::string::npos) return at + " has a null or unterminated name";
  const std::string_view name(e.name, len);
  const std::string label = at + " (" + std::string(name) + ")";
  if (!validName(name)) return label + " is not an upper-case IDL routine name";
  if (function ? !e.funct_addr.fun : !e.funct_addr.pro) return label + " has no address";
  if (e.arg_min > e.arg_max) return label + " has more minimum than maximum arguments";
  if (e.flags & ~kKnownFlags) return label + " has unknown flags";
  const bool method = (e.flags & IDL_SYSFUN_DEF_F_METHOD) != 0;
  if (method != (name.find("::") != std::string_view::npos))
    return label + " must have the method flag exactly when its name is CLASS::METHOD";
  if (method && e.arg_min < 1) return label + " is a method and needs at least its object";
  return {};
}

std::vector<std::string> describeTable(const IDL_SYSFUN_DEF2* table, int kind, int count) {
  std::vector<std::string> args{argText(kind), argText(count)};
  for (int i = 0; table && i < count && i < kMaxRoutines; ++i) {
    const IDL_SYSFUN_DEF2& e = table[i];
    const std::size_t len = boundedLength(e.name, kMaxName);
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(e.flags));
    args.push_back((len == std::string::npos ? std::string("null") : std::string(e.name, len)) +
                   " " + std::to_string(e.arg_min) + " " + std::to_string(e.arg_max) + " " +
                   flags);
  }
  return args;
}

}  // namespace

// Fills `out` with a copy, so the caller's routine stays usable if the registry entry is replaced
// or removed during the call. `out` is untouched when nothing is found.
bool resolveRoutine(std::string_view name, bool function, Routine& out) {
  const std::string key = upper(name);
  Registry& reg = registry();
  Routine* r = find(reg.module, key, function);
  if (!r) r = find(reg.user, key, function);
  if (!r) return false;
  out = *r;
  return true;
}

// Matches the module name recorded at registration. A routine that another module has since
// replaced carries the new module's name and stays.
void removeModuleRoutines(const std::string& module) {
  auto& list = registry().module;
  std::erase_if(list, [&](const auto& r) { return r->info.module == module; });
}

void clearRoutines() {
  registry().module.clear();
  registry().user.clear();
}

}  // namespace host::detail

namespace host {

using namespace detail;

// The pointer refers to the registry's own record and is good only until that routine is replaced,
// removed or cleared.
const RoutineInfo* findRoutine(std::string_view name, bool function) {
  const std::string key = upper(name);
  Routine* r = find(registry().module, key, function);
  if (!r) r = find(registry().user, key, function);
  return r ? &r->info : nullptr;
}

std::vector<RoutineInfo> routines() {
  std::vector<RoutineInfo> out;
  for (const auto& r : registry().module) out.push_back(r->info);
  for (const auto& r : registry().user) out.push_back(r->info);
  return out;
}

void defineUserRoutine(std::string_view name, bool function, UserRoutine routine) {
  const std::string key = upper(name);
  auto r = std::make_unique<Routine>();
  r->info = RoutineInfo{key, function, 0, kUserMaxArgs,
                        IDL_SYSFUN_DEF_F_KEYWORDS |
                            (key.find("::") != std::string::npos ? IDL_SYSFUN_DEF_F_METHOD : 0),
                        ""};
  r->body = std::move(routine);
  r->user = true;
  auto& list = registry().user;
  for (auto& existing : list)
    if (existing->info.function == function && existing->info.name == key) {
      existing = std::move(r);
      return;
    }
  list.push_back(std::move(r));
}

void removeUserRoutine(std::string_view name, bool function) {
  const std::string key = upper(name);
  std::erase_if(registry().user, [&](const auto& r) {
    return r->info.function == function && r->info.name == key;
  });
}

}  // namespace host

extern "C" {

using namespace host::detail;

int IDL_SysRtnAdd(const IDL_SYSFUN_DEF2* table, int kind, int count) {
  return fromModule([&]() -> int {
    if (refused(host::Operation::SysRtnAdd,
                [&] { return describeTable(table, kind, count); }))
      return refusalValue<int>(host::Operation::SysRtnAdd);
    if (!table) {
      misuse(IDL_MSG_RET, "IDL_SysRtnAdd", "the routine table is null");
      return 0;
    }
    if (kind != IDL_TRUE && kind != IDL_FALSE) {
      misuse(IDL_MSG_RET, "IDL_SysRtnAdd", "unknown kind " + std::to_string(kind));
      return 0;
    }
    if (count < 1 || count > kMaxRoutines) {
      misuse(IDL_MSG_RET, "IDL_SysRtnAdd", "unusable count " + std::to_string(count));
      return 0;
    }
    const bool function = kind == IDL_TRUE;
    // The whole table is checked before anything is registered; only `count` entries are read.
    std::set<std::string> seen;
    for (int i = 0; i < count; ++i) {
      const std::string problem = entryProblem(table[i], i, function);
      if (!problem.empty()) {
        misuse(IDL_MSG_RET, "IDL_SysRtnAdd", problem);
        return 0;
      }
      if (!seen.insert(table[i].name).second) {
        misuse(IDL_MSG_RET, "IDL_SysRtnAdd", std::string(table[i].name) + " appears twice");
        return 0;
      }
    }
    auto& list = registry().module;
    const std::string module = currentModule();
    for (int i = 0; i < count; ++i) {
      const IDL_SYSFUN_DEF2& e = table[i];
      auto r = std::make_unique<Routine>();
      r->info = host::RoutineInfo{e.name, function, e.arg_min, e.arg_max, e.flags, module};
      r->entry = e.funct_addr;
      // A later registration of a name replaces the earlier one.
      std::erase_if(list, [&](const auto& old) {
        return old->info.function == function && old->info.name == r->info.name;
      });
      list.push_back(std::move(r));
    }
    return 1;
  });
}

}  // extern "C"
