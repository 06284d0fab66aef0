// A new file beside a target that takes the target's place only when complete: written under a
// hidden temporary name in the same folder (so that the rename is atomic), then renamed over the
// target; removed instead when the file is given up. Not synced: a sync costs 100 ms and more
// per file here, and ext4 (auto_da_alloc) writes a file renamed over another before the rename.
#pragma once

#include <memory>
#include <string>

#include "audiere_files.h"

namespace audiere {

class ReplacingFile {
 public:
  // Null with the problem when the target is a folder or not a regular file, or its folder
  // cannot take a new file.
  static std::unique_ptr<ReplacingFile> create(const std::string& target, FileProblem* problem);
  ~ReplacingFile();  // removes the temporary file unless committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  int fd() const { return fd_; }
  // Closes and renames over the target (an existing target's permissions kept).
  bool commit(FileProblem* problem);

 private:
  ReplacingFile(std::string target, std::string temporary, int fd, int keptMode);

  const std::string target_;
  const std::string temporary_;
  int fd_;
  const int keptMode_;  // the permission bits of the file replaced, -1 for a new name
  bool committed_ = false;
};

}  // namespace audiere
