// Message blocks of modules and the messages issued from them or as plain text.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "host/session.h"
#include "messages.h"
#include "names.h"
#include "operation_entry.h"

struct IdlMessageBlock {
  std::string name;
  std::vector<std::pair<std::string, std::string>> messages;  // name, format; copied at definition
};

namespace host::detail {
namespace {

constexpr int kMaxMessages = 4096;
constexpr std::size_t kMaxName = 128;
constexpr std::size_t kMaxFormat = 4096;
constexpr std::size_t kMaxText = std::size_t{1} << 16;

std::vector<std::unique_ptr<IdlMessageBlock>>& blocks() {
  static auto* b = new std::vector<std::unique_ptr<IdlMessageBlock>>;
  return *b;
}

const IdlMessageBlock* liveBlock(const IdlMessageBlock* block) {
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

// A row's format filled from the caller's arguments as printf would, with "%N" for the running
// routine's name; texts are read only up to a bound, a null text gives nothing. Each argument as
// the recorder shows it goes to `shown`.
std::string formatMessage(const std::string& format, std::va_list& args, std::vector<std::string>& shown) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    if (format[i + 1] == 'N' || format[i + 1] == '%') {
      out += format[i + 1] == 'N' ? expand("%N", {}) : "%";
      ++i;
      continue;
    }
    // One conversion: flags, width, precision and length, then its letter.
    const std::size_t start = i;
    std::size_t k = i + 1;
    while (k < format.size() && std::strchr("-+ #0123456789.hlLqjzt", format[k])) ++k;
    if (k == format.size()) {
      out.append(format, start, std::string::npos);
      break;
    }
    const std::string conversion = format.substr(start, k + 1 - start);
    const auto has = [&](std::string_view part) { return conversion.find(part) != std::string::npos; };
    const bool wide = has("ll") || has("j") || has("q");
    const bool longer = !wide && (has("l") || has("z") || has("t"));
    char buffer[128];
    buffer[0] = '\0';
    switch (format[k]) {
      case 's': {  // width and precision of a text are not kept
        const char* text = va_arg(args, const char*);
        shown.push_back(argText(text));
        out += textArgument(text);
        break;
      }
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c':
        if (wide)
          std::snprintf(buffer, sizeof buffer, conversion.c_str(), va_arg(args, long long));
        else if (longer)
          std::snprintf(buffer, sizeof buffer, conversion.c_str(), va_arg(args, long));
        else
          std::snprintf(buffer, sizeof buffer, conversion.c_str(), va_arg(args, int));
        shown.push_back(buffer);
        out += buffer;
        break;
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
        std::snprintf(buffer, sizeof buffer, conversion.c_str(), va_arg(args, double));
        shown.push_back(buffer);
        out += buffer;
        break;
      default:
        out += conversion;  // a letter this host does not format: shown as written, nothing consumed
    }
    i = k;
  }
  return out;
}

}  // namespace

// Pointers returned by DefineMessageBlock dangle after this call, and modules have to define their
// blocks again.
void clearMessageBlocks() { blocks().clear(); }

}  // namespace host::detail

using namespace host::detail;
using host::Operation;

extern "C" {

IDL_MSG_BLOCK IDL_MessageDefineBlock(const char* name, int count, const IDL_MSG_DEF* table) {
  return fromModule([&]() -> IDL_MSG_BLOCK {
    if (refused(Operation::MessageDefineBlock,
                [&] { return std::vector<std::string>{argText(name), argText(count)}; }))
      return refusalValue<IdlMessageBlock*>(Operation::MessageDefineBlock);
    const std::size_t len = boundedLength(name, kMaxName);
    if (len == 0 || len == std::string::npos) {
      misuse(IDL_MSG_RET, "IDL_MessageDefineBlock", "the block name is null, empty or unterminated");
      return nullptr;
    }
    auto block = std::make_unique<IdlMessageBlock>();
    block->name = std::string(name, len);
    if (!table || count < 1 || count > kMaxMessages) {
      misuse(IDL_MSG_RET, "IDL_MessageDefineBlock",
             block->name + ": the message table is null or its count " + std::to_string(count) +
                 " is unusable");
      return nullptr;
    }
    for (int i = 0; i < count; ++i) {
      const std::size_t n = boundedLength(table[i].name, kMaxName);
      const std::size_t f = boundedLength(table[i].format, kMaxFormat);
      if (n == std::string::npos || f == std::string::npos) {
        misuse(IDL_MSG_RET, "IDL_MessageDefineBlock",
               block->name + ": message " + std::to_string(i) + " has a null or unterminated text");
        return nullptr;
      }
      block->messages.emplace_back(std::string(table[i].name, n), std::string(table[i].format, f));
    }
    blocks().push_back(std::move(block));
    return blocks().back().get();
  });
}

// Both read their arguments inside fromModule, so that this frame holds nothing an unwind could
// lose; va_end is a no-op on the supported targets, so an unwind that skips it leaves nothing.
void IDL_MessageFromBlock(IDL_MSG_BLOCK block, int code, int action, ...) {
  std::va_list args;
  va_start(args, action);
  fromModule([&] {
    const IdlMessageBlock* b = liveBlock(block);
    const bool usable = b && code >= 0 && code < static_cast<int>(b->messages.size());
    std::vector<std::string> shown;
    const std::string text =
        usable ? formatMessage(b->messages[static_cast<std::size_t>(code)].second, args, shown) : "";
    if (refused(Operation::MessageFromBlock, [&] {
          std::vector<std::string> recorded{b ? b->name : argPointer(block), argText(code), argText(action)};
          recorded.insert(recorded.end(), shown.begin(), shown.end());
          return recorded;
        }))
      return;
    if (!b) return misuse(action, "IDL_MessageFromBlock", "not a message block of this host");
    if (!usable)
      return misuse(action, "IDL_MessageFromBlock",
                    "message number " + std::to_string(code) + " is outside block " + b->name + " (" +
                        std::to_string(b->messages.size()) + " messages)");
    report(action, text);
  });
  va_end(args);
}

void IDL_Message(int code, int action, ...) {
  std::va_list args;
  va_start(args, action);
  fromModule([&] {
    const bool textCode = code == IDL_M_NAMED_GENERIC || code == IDL_M_GENERIC;
    const std::string arg = textCode ? textArgument(va_arg(args, const char*)) : std::string();
    if (refused(Operation::Message, [&] {
          return std::vector<std::string>{argText(code), argText(action), argText(arg.c_str())};
        }))
      return;
    if (!textCode) return misuse(action, "IDL_Message", "unknown message code " + std::to_string(code));
    report(action, code == IDL_M_NAMED_GENERIC ? expand("%N%s", {arg}) : arg);
  });
  va_end(args);
}

}  // extern "C"
