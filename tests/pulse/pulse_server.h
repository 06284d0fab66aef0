// A private PulseAudio server for tests and benchmarks of the system output: its own runtime
// folder, a null sink of 32-bit float stereo at 44.1 kHz that suspends after 1 s of idle, no
// autospawn, and it runs as root too (CI). The server is stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace pulsetest {

class PulseServer {
 public:
  static constexpr const char* kSink = "sonarel_test";
  static constexpr int kRate = 44100;
  // PulseAudio's own daemon, or PipeWire's server of the same protocol (pipewire, wireplumber
  // and pipewire-pulse, headless; the sink suspends after wireplumber's own idle timeout).
  enum class Kind { PulseAudio, PipeWire };

  // Starts a server and points this process's PulseAudio clients, and the children it starts,
  // at it (PULSE_SERVER, PULSE_RUNTIME_PATH, PULSE_CLIENTCONFIG). Null when none can start,
  // with the reason in one line in why.
  static std::unique_ptr<PulseServer> start(std::string& why, Kind kind = Kind::PulseAudio);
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
  PulseServer(std::string dir, Kind kind);
  bool launch(std::string& why);
  bool launchPipeWire(std::string& why);
  pid_t spawn(const std::vector<std::string>& args, const std::string& log);
  std::string busAddress() const;

  std::string dir_;
  Kind kind_;
  std::vector<pid_t> helpers_;  // PipeWire's daemon, its session manager and their bus
  std::string address_;
  pid_t pid_ = -1;
};

}  // namespace pulsetest
