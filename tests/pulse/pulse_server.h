// A private PulseAudio server for tests and benchmarks of the system output: its own runtime
// folder, a null sink of 32-bit float stereo at 44.1 kHz that suspends after 1 s of idle, no
// autospawn, and it runs as root too (CI). The server is stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace pulsetest {

class PulseServer {
 public:
  static constexpr const char* kSink = "sonarel_test";
  static constexpr int kRate = 44100;

  // Starts a server and points this process's PulseAudio clients, and the children it starts,
  // at it (PULSE_SERVER, PULSE_RUNTIME_PATH, PULSE_CLIENTCONFIG). Null when none can start,
  // with the reason in one line in why.
  static std::unique_ptr<PulseServer> start(std::string& why);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Ends the server at once (SIGKILL), as a crash would; its clients lose their connection.
  void kill();
  // Starts it again on the same socket after kill(); false with the reason in why.
  bool restart(std::string& why);

  // The sink's state as `pactl list short sinks` prints it (RUNNING, IDLE, SUSPENDED), or "".
  std::string sinkState() const;
  // The server address for -s / PULSE_SERVER ("unix:DIR/native").
  const std::string& address() const { return address_; }
  pid_t pid() const { return pid_; }

 private:
  explicit PulseServer(std::string dir);
  bool launch(std::string& why);

  std::string dir_;
  std::string address_;
  pid_t pid_ = -1;
};

}  // namespace pulsetest
