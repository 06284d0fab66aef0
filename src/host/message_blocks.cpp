// Message blocks of modules and the messages issued from them or as plain text.
#include <memory>
#include <vector>

#include "host/session.h"
#include "messages.h"
#include "names.h"
#include "operation_entry.h"

namespace idl {

// The position in messages is the message code that MessageFromBlock takes. The block holds
// copies, so the module's table is not needed once it is defined.
struct MessageBlock {
  std::string name;
  std::vector<std::pair<std::string, std::string>> messages;  // name, format; copied at definition
};

}  // namespace idl

namespace host::detail {
namespace {

constexpr int kMaxMessages = 4096;
constexpr std::size_t kMaxName = 128;
constexpr std::size_t kMaxFormat = 4096;
constexpr std::size_t kMaxText = std::size_t{1} << 16;

// Owns every defined block. The unique_ptr keeps a block's address fixed when the vector grows,
// which the pointers held by modules depend on. The vector itself is never deleted, so no
// destructor runs for it at process exit.
std::vector<std::unique_ptr<idl::MessageBlock>>& blocks() {
  static auto* b = new std::vector<std::unique_ptr<idl::MessageBlock>>;
  return *b;
}

// Compares addresses only, so a pointer that is not registered gives null without being
// dereferenced.
const idl::MessageBlock* liveBlock(const idl::MessageBlock* block) {
  for (const auto& b : blocks())
    if (b.get() == block) return block;
  return nullptr;
}

// The caller's text, cut at a bound so that an unterminated one cannot run away.
std::string textArgument(const char* text) {
  if (!text) return {};
  const std::size_t n = boundedLength(text, kMaxText);
  return n == std::string::npos ? std::string(text, kMaxText) : std::string(text, n);
}

}  // namespace

// Pointers returned by DefineMessageBlock dangle after this call, and modules have to define their
// blocks again.
void clearMessageBlocks() { blocks().clear(); }

}  // namespace host::detail

namespace idl {

using namespace host::detail;
using host::Operation;

// Fills the block privately and registers it after the last entry is copied, so a bad entry midway
// leaves no partial block behind. Errors are reported with MSG_RET, which prints and goes on; the
// module learns of them from the null result.
MessageBlock* DefineMessageBlock(const char* name, int count, const MessageEntry* table) {
  if (refused(Operation::DefineMessageBlock,
              [&] { return std::vector<std::string>{argText(name), argText(count)}; }))
    return refusalValue<MessageBlock*>(Operation::DefineMessageBlock);
  const std::size_t len = boundedLength(name, kMaxName);
  // npos covers a null name as well as one longer than kMaxName.
  if (len == 0 || len == std::string::npos) {
    misuse(MSG_RET, "DefineMessageBlock", "the block name is null, empty or unterminated");
    return nullptr;
  }
  auto block = std::make_unique<MessageBlock>();
  block->name = std::string(name, len);
  if (!table || count < 1 || count > kMaxMessages) {
    misuse(MSG_RET, "DefineMessageBlock",
           block->name + ": the message table is null or its count " + std::to_string(count) +
               " is unusable");
    return nullptr;
  }
  for (int i = 0; i < count; ++i) {
    const std::size_t n = boundedLength(table[i].name, kMaxName);
    const std::size_t f = boundedLength(table[i].format, kMaxFormat);
    // Empty names and formats are accepted here, unlike an empty block name.
    if (n == std::string::npos || f == std::string::npos) {
      misuse(MSG_RET, "DefineMessageBlock",
             block->name + ": message " + std::to_string(i) + " has a null or unterminated text");
      return nullptr;
    }
    block->messages.emplace_back(std::string(table[i].name, n), std::string(table[i].format, f));
  }
  blocks().push_back(std::move(block));
  return blocks().back().get();
}

// The caller's action also governs misuse: a bad block or code unwinds under MSG_LONGJMP and
// prints nothing under MSG_QUIET.
void MessageFromBlock(MessageBlock* block, int code, int action, const char* text) {
  if (refused(Operation::MessageFromBlock, [&] {
        const MessageBlock* b = liveBlock(block);
        return std::vector<std::string>{b ? b->name : argPointer(block), argText(code),
                                        argText(action), argText(text)};
      }))
    return;
  const MessageBlock* b = liveBlock(block);
  if (!b) return misuse(action, "MessageFromBlock", "not a message block of this host");
  // Codes count from 0, so a block of 3 messages takes 0 to 2 and refuses 3.
  if (code < 0 || code >= static_cast<int>(b->messages.size()))
    return misuse(action, "MessageFromBlock",
                  "message number " + std::to_string(code) + " is outside block " + b->name +
                      " (" + std::to_string(b->messages.size()) + " messages)");
  const std::string arg = textArgument(text);
  // There is one argument: the first %s of the format receives it and later ones expand to
  // nothing.
  report(action, expand(b->messages[static_cast<std::size_t>(code)].second, {arg}));
}

void Message(int code, int action, const char* text) {
  if (refused(Operation::Message, [&] {
        return std::vector<std::string>{argText(code), argText(action), argText(text)};
      }))
    return;
  // Numbered messages exist only in blocks, so the plain form accepts this single code.
  if (code != MSG_CODE_TEXT)
    return misuse(action, "Message", "unknown message code " + std::to_string(code));
  const std::string arg = textArgument(text);
  // The text is passed as an argument and not as the format, so a percent sequence inside it is
  // printed unchanged.
  report(action, expand("%N%s", {arg}));
}

}  // namespace idl
