#include "messages.h"

#include <iostream>

#include "call_frames.h"
#include "host/session.h"
#include "host_unwind.h"
#include "host/line_writer.h"

namespace host {
namespace {

std::ostream*& stream() {
  static std::ostream* out = &std::cout;
  return out;
}

}  // namespace

void setMessageStream(std::ostream* out) { stream() = out ? out : &std::cout; }

namespace detail {

std::ostream& messageStream() { return *stream(); }

namespace {

// Each line of text behind "% ".
std::string messageLines(std::string_view text) {
  std::string lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines += "% ";
    lines += text.substr(start, end == std::string_view::npos ? end : end - start);
    lines += '\n';
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

void printLines(std::string_view text) { writeLines(messageStream(), messageLines(text)); }

void printReportStart(std::string_view text) { startReport(messageStream(), messageLines(text)); }

// Arguments are inserted without being scanned again. A missing one expands to nothing, and an
// unknown sequence such as %d stays as written.
std::string expand(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    const char k = format[i + 1];
    if (k == 'N') {
      const std::string& routine = currentFrame().routine;
      if (!routine.empty()) out += routine + ": ";
      ++i;
    } else if (k == 's') {
      if (next != args.end()) out += *next++;
      ++i;
    } else if (k == '%') {
      out += '%';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

void unwind(const std::string& text) { throw HostUnwind{text}; }

void report(int action, const std::string& text) {
  const int code = action & 0xf;
  // 2 ends the routine; 3 is the I/O variant of the same. Where execution halted follows.
  if (code == IDL_MSG_LONGJMP || code == 3) {
    printReportStart(text);
    unwind(text);
  }
  printLines(text);  // 4, informational, prints as IDL prints it and leaves no error behind
}

void report(int action, HostMessage id, std::initializer_list<std::string_view> args) {
  report(action, expand(hostMessageFormat(id), args));
}

void misuse(int action, std::string_view operation, const std::string& what) {
  report(action, HostMessage::Misuse, {operation, what});
}

}  // namespace detail
}  // namespace host
