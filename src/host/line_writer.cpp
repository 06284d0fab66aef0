#include "host/line_writer.h"

namespace host {

void writeLines(std::ostream& out, std::string_view text) {
  if (text.empty()) return;
  // std::cout synchronised with stdio turns this into one fwrite under stdout's lock.
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
}

}  // namespace host
