// OpenSoundFile: OpenSampleSource with the reason when a name gives no sound.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "audiere_files.h"
#include "files/file_problem.h"

namespace audiere {
namespace {

// What stands in the way of reading path as a sound file, before any decoder sees it; false
// when nothing does. Only a regular file is opened (a socket cannot be, a FIFO would wait for a
// writer); the open asks for the system's permission.
bool refusedByTheSystem(const char* path, FileProblem* problem) {
  struct stat info {};
  if (stat(path, &info) != 0) return setSystemProblem(problem, errno);
  if (S_ISDIR(info.st_mode)) return setSystemProblem(problem, EISDIR);
  if (!S_ISREG(info.st_mode)) return setProblem(problem, "Not a regular file");
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return setSystemProblem(problem, errno);
  ::close(fd);
  if (info.st_size == 0) return setProblem(problem, "Empty file");
  return false;
}

}  // namespace

SampleSource* OpenSoundFile(const char* filename, FileProblem* problem) {
  if (problem) *problem = FileProblem{};
  if (!filename || !*filename) {
    setSystemProblem(problem, ENOENT);
    return nullptr;
  }
  if (refusedByTheSystem(filename, problem)) return nullptr;
  // Handed over with a count of 0, as OpenSampleSource does; a refused one is released here.
  SampleSource* source = OpenSampleSource(filename);
  int channels = 0, rate = 0;
  SampleFormat format{};
  if (source) source->getFormat(channels, rate, format);  // makes the decoder: a file may fail only now
  if (channels > 0 && rate > 0) return source;
  if (source) {
    source->ref();
    source->unref();
  }
  setProblem(problem, "Holds no sound the library reads");
  return nullptr;
}

}  // namespace audiere
