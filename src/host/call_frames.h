// The stack of routine calls in progress: the running routine's name (for "%N"), the module it
// belongs to, its keyword list and what its keyword processing allocated. The bottom frame
// stands for the host's own level, where "%N" is empty.
#pragma once

#include <string>
#include <vector>

#include "idl_c_api.h"

namespace host::detail {

struct KeywordList;

struct CallFrame {
  std::string routine;  // upper case; empty at the host's own level
  std::string module;   // owning module, empty for IDL-language routines and the host
  KeywordList* keywords = nullptr;
  // One group per keyword processing that allocated; FreeKeywords releases the newest.
  std::vector<std::vector<char*>> keywordGroups;
};

CallFrame& currentFrame();
// Whether `argk` is the keyword list of a call in progress.
bool keywordListLive(const void* argk);

// Enters a frame for one call; leaving it releases what its keyword processing left behind.
class FrameScope {
 public:
  FrameScope(std::string routine, std::string module, KeywordList* keywords);
  ~FrameScope();
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;
};

}  // namespace host::detail
