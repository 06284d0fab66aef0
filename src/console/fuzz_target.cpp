// libFuzzer entry: any bytes are parsed and run as a script. The run is bounded: no module
// discovery or loading, WAIT does not sleep, the number of steps is limited, output discarded.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

#include "host/session.h"
#include "interpreter.h"

namespace {

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static NullBuffer buffer;
  static std::ostream sink(&buffer);
  if (size > 4096) return 0;
  host::setMessageStream(&sink);
  console::Options options;
  options.out = &sink;
  options.fuzzing = true;
  options.keepGoing = true;
  {
    console::Interpreter interpreter(options);
    try {
      interpreter.runSource(std::string(reinterpret_cast<const char*>(data), size), "fuzz.pro");
    } catch (const console::ExitRequest&) {
    }
  }
  // Objects and structures of classes the input wrote go with it.
  host::resetHost();
  return 0;
}
