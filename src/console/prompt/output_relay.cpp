/*
 * Puts a pipe in place of standard output and copies it to the real terminal from a thread of its
 * own. While the prompt is up, the thread keeps arriving bytes in held_ and writes to a second
 * pipe to wake the prompt's select(); otherwise it writes them straight out. mutex_ guards
 * atPrompt_ and held_. enterPrompt() and leavePrompt() switch between the two modes, and
 * takeLines() collects what was held.
 */
#include "output_relay.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace console {

OutputRelay::OutputRelay() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return;
  if (::pipe(pipe_) != 0) return;
  if (::pipe(wake_) != 0) {
    ::close(pipe_[0]);
    ::close(pipe_[1]);
    return;
  }
  ::fcntl(wake_[0], F_SETFL, O_NONBLOCK);
  // Programs started from here inherit the new standard output but not the relay's own
  // descriptors.
  for (int fd : {pipe_[0], wake_[0], wake_[1]}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // Buffered text must reach the terminal before descriptor 1 is redirected.
  std::fflush(stdout);
  // A copy of the terminal, taken before dup2() replaces it. A value of 0 or more is also what
  // makes active() true.
  terminal_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  ::dup2(pipe_[1], STDOUT_FILENO);
  ::close(pipe_[1]);
  // Standard output is now the write end; the spare one had to be closed, or the thread would
  // never read an end of file.
  pipe_[1] = -1;
  thread_ = std::thread([this] { run(); });
}

OutputRelay::~OutputRelay() {
  if (!active()) return;
  std::fflush(stdout);
  // Writes what is held and switches back to direct copying, so that the thread's last bytes reach
  // the terminal too.
  leavePrompt();
  // Closing the last write end ends the relay thread once it has copied everything.
  ::dup2(terminal_, STDOUT_FILENO);
  thread_.join();
  for (int fd : {pipe_[0], wake_[0], wake_[1], terminal_}) ::close(fd);
}

void OutputRelay::writeAll(const char* data, std::size_t size) const {
  while (size > 0) {
    const ssize_t n = ::write(terminal_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void OutputRelay::run() {
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(pipe_[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    std::lock_guard lock(mutex_);
    if (!atPrompt_) {
      writeAll(buffer, static_cast<std::size_t>(n));
      continue;
    }
    held_.append(buffer, static_cast<std::size_t>(n));
    // A partial line wakes nobody: "abc" waits in held_ until its line end arrives.
    if (held_.find('\n') != std::string::npos) {
      const char byte = 1;
      [[maybe_unused]] const ssize_t w = ::write(wake_[1], &byte, 1);
    }
  }
}

void OutputRelay::enterPrompt() {
  if (!active()) return;
  std::fflush(stdout);
  // What the last statement printed goes out before the prompt is drawn (within 100 ms; a
  // line still on its way after that is printed above the prompt like any other).
  for (int tries = 0; tries < 100; ++tries) {
    int waiting = 0;
    {
      std::lock_guard lock(mutex_);
      // run() takes the same mutex for each chunk, so a chunk is either written before the switch
      // or held after it.
      if (::ioctl(pipe_[0], FIONREAD, &waiting) != 0 || waiting == 0) {
        atPrompt_ = true;
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard lock(mutex_);
  atPrompt_ = true;
}

void OutputRelay::leavePrompt() {
  if (!active()) return;
  std::lock_guard lock(mutex_);
  atPrompt_ = false;
  writeAll(held_.data(), held_.size());
  held_.clear();
}

std::string OutputRelay::takeLines() {
  char drain[64];
  // The read end does not block, so this stops when the pipe is empty. Draining comes first: a
  // byte written later keeps the descriptor readable for the next select().
  while (::read(wake_[0], drain, sizeof drain) > 0) {
  }
  std::lock_guard lock(mutex_);
  const std::size_t end = held_.rfind('\n');
  if (end == std::string::npos) return {};
  // With "ab\ncd" held, "ab\n" is returned and "cd" stays.
  std::string lines = held_.substr(0, end + 1);
  held_.erase(0, end + 1);
  return lines;
}

}  // namespace console
