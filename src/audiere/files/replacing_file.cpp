/*
 * Creates a uniquely named file next to the target, lets the caller write through its descriptor,
 * and puts it in the target's place on commit. Until a commit succeeds the target is untouched,
 * and destroying the object removes the temporary file.
 */
#include "files/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "files/file_problem.h"

namespace audiere {
namespace {

constexpr int kNameAttempts = 100;

// A name no other writer of this or another process is likely to choose in the same instant.
std::string temporaryName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  const auto slash = target.find_last_of('/');
  // The slash stays with the folder: "music/a.wav" splits into "music/" and "a.wav", giving
  // "music/.a.wav.<pid>.<count>.<time>.part".
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%d.%u.%llx", static_cast<int>(getpid()), counter.fetch_add(1),
                static_cast<unsigned long long>(now) & 0xffffffULL);
  return folder + "." + base + suffix + ".part";
}

}  // namespace

std::unique_ptr<ReplacingFile> ReplacingFile::create(const std::string& target, FileProblem* problem) {
  int keptMode = -1;
  struct stat info {};
  if (stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return setSystemProblem(problem, EISDIR), nullptr;
    if (!S_ISREG(info.st_mode)) return setProblem(problem, "Not a regular file"), nullptr;
    // Keeps the set-id and sticky bits along with the nine permission bits.
    keptMode = static_cast<int>(info.st_mode & 07777);
  } else if (errno != ENOENT) {
    // ENOENT passes as a new name; if the folder itself is missing, the open below reports it.
    return setSystemProblem(problem, errno), nullptr;
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string temporary = temporaryName(target);
    // 0666 before the umask, as a file the caller created itself would be.
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) return std::unique_ptr<ReplacingFile>(new ReplacingFile(target, std::move(temporary), fd, keptMode));
    // Only a name already taken is worth another try, since each attempt makes a new one.
    if (errno != EEXIST) return setSystemProblem(problem, errno), nullptr;
  }
  return setSystemProblem(problem, EEXIST), nullptr;
}

ReplacingFile::ReplacingFile(std::string target, std::string temporary, int fd, int keptMode)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd), keptMode_(keptMode) {}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temporary_.c_str());
}

bool ReplacingFile::commit(FileProblem* problem) {
  // Must come before the close, as it works on the descriptor. The negation turns the helper's
  // true into this method's false.
  if (keptMode_ >= 0 && fchmod(fd_, static_cast<mode_t>(keptMode_)) != 0) return !setSystemProblem(problem, errno);
  const int closed = ::close(fd_);
  // Cleared even when the close failed, so that the destructor does not close the number again
  // after it may have been reused.
  fd_ = -1;
  // A close can report a late write error, so the target is not replaced then.
  if (closed != 0) return !setSystemProblem(problem, errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return !setSystemProblem(problem, errno);
  committed_ = true;
  return true;
}

}  // namespace audiere
