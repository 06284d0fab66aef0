/*
 * Runs parec as a child process and collects its output through a pipe on a reader thread. The
 * constructor starts both; the thread turns the bytes into stereo float samples and stamps each
 * piece it reads. Samples and stamps are shared under one mutex, so other threads can ask for
 * progress while recording goes on. stop() ends the child first, which closes the pipe and lets
 * the thread finish; the destructor calls it too.
 */
#include "monitor_recording.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

extern char** environ;

namespace pulsetest {

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

MonitorRecording::MonitorRecording(const PulseServer& server) {
  int pipeFds[2];
  // Close-on-exec keeps both ends out of child processes; parec gets just the copy made as its
  // standard output. On failure the object stays in its not-running state.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  const std::string rate = "--rate=" + std::to_string(PulseServer::kRate);
  const std::string device = std::string("--device=") + PulseServer::kSink + ".monitor";
  const std::string address = "--server=" + server.address();
  // 1 ms pieces: the stamps are then within about a millisecond of the sound's arrival.
  std::vector<std::string> args{"parec", address, device, "--raw", "--format=float32le", rate,
                                "--channels=2", "--latency-msec=1", "--process-time-msec=1"};
  // These pointers lead into args, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or read() would never report end of file and stop() would
  // hang in join().
  close(pipeFds[1]);
  if (pid_ <= 0) {
    close(pipeFds[0]);
    return;
  }
  fd_ = pipeFds[0];
  // Started last because the thread uses fd_ without a lock.
  reader_ = std::thread(&MonitorRecording::readLoop, this);
}

MonitorRecording::~MonitorRecording() { stop(); }

void MonitorRecording::readLoop() {
  std::vector<char> partial;
  char buffer[8192];
  for (;;) {
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) break;
    // Stamped before taking the lock, so waiting for the mutex doesn't make the piece look late.
    const double now = monotonicSeconds();
    partial.insert(partial.end(), buffer, buffer + got);
    // A frame is 8 bytes, and a read may end inside one. With 20 bytes, 16 are moved to the
    // samples and 4 wait for the next read.
    const std::size_t whole = partial.size() / (2 * sizeof(float)) * (2 * sizeof(float));
    std::lock_guard lock(mutex_);
    const std::size_t old = samples_.size();
    samples_.resize(old + whole / sizeof(float));
    std::memcpy(samples_.data() + old, partial.data(), whole);
    partial.erase(partial.begin(), partial.begin() + static_cast<std::ptrdiff_t>(whole));
    pieces_.push_back({samples_.size() / 2, now});
  }
}

std::size_t MonitorRecording::frames() const {
  std::lock_guard lock(mutex_);
  return samples_.size() / 2;
}

bool MonitorRecording::waitForFrames(std::size_t count, double timeoutSeconds) const {
  const double until = monotonicSeconds() + timeoutSeconds;
  while (frames() < count) {
    // Without a child no more frames can come, so there is no point in waiting.
    if (pid_ <= 0 || monotonicSeconds() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

fixtures::Audio MonitorRecording::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // Join before closing: the thread may still be draining the pipe through fd_. A second call
  // skips these steps and returns the same samples.
  if (reader_.joinable()) reader_.join();
  if (fd_ >= 0) close(fd_), fd_ = -1;
  fixtures::Audio audio;
  audio.rate = PulseServer::kRate;
  audio.channels = 2;
  std::lock_guard lock(mutex_);
  audio.samples = samples_;
  return audio;
}

std::vector<MonitorRecording::Piece> MonitorRecording::pieces() const {
  std::lock_guard lock(mutex_);
  return pieces_;
}

}  // namespace pulsetest
