/*
 * Keeps the frame stack as a vector that starts with one element, so currentFrame() has a frame to
 * return outside any call; FrameScope pushes and pops in pairs.
 */
#include "call_frames.h"

#include "host_strings.h"

namespace host::detail {
namespace {

std::vector<CallFrame>& frames() {
  static auto* stack = new std::vector<CallFrame>(1);
  return *stack;
}

}  // namespace

// Do not hold this reference across a new FrameScope: growing the vector may move the frames.
CallFrame& currentFrame() { return frames().back(); }

bool keywordListLive(const void* list) {
  for (const auto& f : frames())
    if (f.keywords == list) return true;
  return false;
}

FrameScope::FrameScope(std::string routine, std::string module, KeywordList* keywords) {
  frames().push_back(CallFrame{std::move(routine), std::move(module), keywords, {}});
}

FrameScope::~FrameScope() {
  for (auto& group : frames().back().keywordGroups)
    for (char* text : group) releaseText(text);
  frames().pop_back();
}

}  // namespace host::detail
