#include "host/line_writer.h"

#include <iostream>
#include <utility>

namespace host {
namespace {

void writeNow(std::ostream& out, std::string_view text) {
  if (text.empty()) return;
  // std::cout synchronised with stdio turns this into one fwrite under stdout's lock.
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
}

// The report lines this thread holds back, written when the thread ends if nothing came after.
struct HeldReport {
  std::string text;
  ~HeldReport() { writeNow(std::cout, text); }
};

thread_local HeldReport held;

}  // namespace

void writeLines(std::ostream& out, std::string_view text) {
  if (held.text.empty()) return writeNow(out, text);
  std::string report = std::exchange(held.text, {});
  if (&out != &std::cout) {
    writeNow(std::cout, report);
    return writeNow(out, text);
  }
  report += text;
  writeNow(out, report);
}

void startReport(std::ostream& out, std::string_view text) {
  if (&out != &std::cout) return writeLines(out, text);
  held.text += text;
}

void flushReport() { writeNow(std::cout, std::exchange(held.text, {})); }

}  // namespace host
