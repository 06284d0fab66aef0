#include "host_unwind.h"

#include <vector>

namespace host::detail {
namespace {

std::vector<std::jmp_buf*>& targets() {
  static auto* stack = new std::vector<std::jmp_buf*>;
  return *stack;
}

std::string& unwoundText() {
  static auto* text = new std::string;
  return *text;
}

}  // namespace

UnwindTarget::UnwindTarget(std::jmp_buf* jump) { targets().push_back(jump); }
UnwindTarget::~UnwindTarget() { targets().pop_back(); }

std::string takeUnwoundText() { return std::exchange(unwoundText(), std::string()); }

void raiseToTarget(std::string text) {
  std::jmp_buf* jump = targets().empty() ? nullptr : targets().back();
  if (!jump) throw HostUnwind{std::move(text)};
  unwoundText() = std::move(text);
  text = std::string();  // nothing of this frame is left to destroy
  std::longjmp(*jump, 1);
}

}  // namespace host::detail
