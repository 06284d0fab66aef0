// FORMAT= strings: IDL's Fortran-style codes ("(I3, 2(F8.2, 1X), A)") and C-style ones
// ('(%"x=%d")'), for output (PRINT, PRINTF, STRING) and input (READS, READF).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "value.h"

namespace console {

struct FormatItem;

// A parsed format. Throws Error naming `routine` for a format it cannot read.
class Format {
 public:
  Format(const std::string& text, const std::string& routine);
  ~Format();
  Format(Format&&) noexcept;

  // The records (lines) the values make; `noNewline` is set when the format ends in `$`.
  std::vector<std::string> write(const std::vector<Value>& items, bool& noNewline) const;
  // Reads into `targets` (every element in order) from the lines `nextLine` gives; nullopt from
  // it is the end of the input, which throws Error(endMessage).
  void read(std::vector<Value*>& targets, const std::function<std::optional<std::string>()>& nextLine,
            const std::string& endMessage) const;

 private:
  std::vector<FormatItem> items_;
  std::size_t reversion_ = 0;  // top-level item where the format starts again when data remain
  std::string routine_;
};

// Free-format input (no FORMAT=): numbers separated by blanks or commas across lines, a string
// takes the rest of its line.
void readFree(std::vector<Value*>& targets, const std::function<std::optional<std::string>()>& nextLine,
              const std::string& endMessage, const std::string& routine);

}  // namespace console
