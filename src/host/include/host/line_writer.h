// Whole lines to an output stream: each text goes out with one write and a flush, so that lines
// written by other threads (a module's stop line) never land inside it.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace host {

// Writes `text` (one or more whole lines, bytes unchanged) with one call, then flushes; a report
// this thread started on the same stream goes out first, in the same call.
void writeLines(std::ostream& out, std::string_view text);

// The first lines of a report whose last lines the same thread writes later (an error's message,
// then where execution halted): on standard output, which other threads' lines share, they are
// held and go out with this thread's next text (writeLines), or by flushReport, or when the
// thread ends; on any other stream they are written at once.
void startReport(std::ostream& out, std::string_view text);
// Writes what this thread holds of a report, if anything.
void flushReport();

// Collects what is streamed into it and writes it with writeLines when it goes out of scope:
//   host::LineOut(out) << "% Loaded DLM: " << name << ".\n";
class LineOut {
 public:
  explicit LineOut(std::ostream& out) : out_(out) {}
  ~LineOut() { writeLines(out_, buffer_.str()); }
  LineOut(const LineOut&) = delete;
  LineOut& operator=(const LineOut&) = delete;
  template <typename T>
  LineOut& operator<<(const T& value) {
    buffer_ << value;
    return *this;
  }

 private:
  std::ostream& out_;
  std::ostringstream buffer_;
};

}  // namespace host
