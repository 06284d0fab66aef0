// Whole lines to an output stream: each text goes out with one write and a flush, so that lines
// written by other threads (a module's stop line) never land inside it.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace host {

// Writes `text` (one or more whole lines, bytes unchanged) with one call, then flushes.
void writeLines(std::ostream& out, std::string_view text);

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
