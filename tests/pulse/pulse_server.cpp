/*
 * Starts a private PulseAudio server, or PipeWire with its PulseAudio front end, in a temporary
 * folder and gives it a null sink for tests to play into. start() checks the tools, creates the
 * folder, launches the server and then points this process's environment at it. A launch counts as
 * done when the server's socket accepts a connection. kill() and restart() let a test lose the
 * server and get it back at the same address; the destructor ends the processes and removes the
 * folder.
 */
#include "pulse_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace pulsetest {
namespace {

using namespace std::chrono_literals;

// Connecting proves more than the socket file's existence, since a killed server leaves its file
// behind.
bool canConnect(const std::string& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed, so copying at most one byte less than the field leaves a terminator.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// Picks the last line that is neither empty nor a warning marked "W: ", as the likeliest reason
// for a failed start.
std::string lastLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::string last;
  while (std::getline(in, line))
    if (!line.empty() && line.rfind("W: ", 0) != 0) last = line;
  return last.empty() ? "no message" : last;
}

bool onPath(const char* program) {
  const char* path = getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// Waits up to timeout for the child to end; true when it did.
bool reap(pid_t pid, std::chrono::milliseconds timeout) {
  // The steady clock keeps the limit right if the system time changes. The child is checked at
  // least once, even with a timeout of zero.
  const auto until = std::chrono::steady_clock::now() + timeout;
  do {
    int status = 0;
    // With WNOHANG the call returns 0 while the child is still running. A match also removes its
    // zombie entry, so the pid must not be used after that.
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(5ms);
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace

std::unique_ptr<PulseServer> PulseServer::start(std::string& why, Kind kind) {
  if (kind == Kind::PipeWire &&
      (!onPath("pipewire") || !onPath("wireplumber") || !onPath("pipewire-pulse") || !onPath("dbus-daemon"))) {
    why = "no PipeWire server here (pipewire, wireplumber, pipewire-pulse or dbus-daemon is not installed)";
    return nullptr;
  }
  if (!onPath("pulseaudio") || !onPath("pactl") || !onPath("parec")) {
    why = "no PulseAudio server here (pulseaudio, pactl or parec is not installed)";
    return nullptr;
  }
  // mkdtemp replaces the X's in place, so pattern then holds the path of the real folder.
  std::string pattern = (std::filesystem::temp_directory_path() / "sonarel-pulse-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    why = "no PulseAudio server here (cannot create its runtime folder)";
    return nullptr;
  }
  // From here on the object owns the folder, so a failed launch below is cleaned up by its
  // destructor.
  std::unique_ptr<PulseServer> server(new PulseServer(pattern, kind));
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // anything reads it. Without autospawn, a client can't start a server of its own while this one
  // is down.
  std::ofstream(server->dir_ + "/client.conf") << "autospawn = no\n";
  if (!server->launch(why)) return nullptr;
  // Set only after a successful launch. These variables hold for the whole process, so the server
  // started last is the one clients find.
  setenv("PULSE_SERVER", server->address_.c_str(), 1);
  setenv("PULSE_RUNTIME_PATH", server->dir_.c_str(), 1);
  setenv("PULSE_CLIENTCONFIG", (server->dir_ + "/client.conf").c_str(), 1);
  return server;
}

// address_ is built from dir_ and not from the moved-from parameter, so dir_ must be declared
// before it in the class.
PulseServer::PulseServer(std::string dir, Kind kind)
    : dir_(std::move(dir)),
      kind_(kind),
      address_("unix:" + dir_ + (kind == Kind::PipeWire ? "/pulse/native" : "/native")) {}

std::string PulseServer::busAddress() const { return "unix:path=" + dir_ + "/bus"; }

pid_t PulseServer::spawn(const std::vector<std::string>& args, const std::string& log) {
  // Its own home and runtime folder: nothing of the user's session or of another test is seen.
  std::vector<std::string> env{"PULSE_RUNTIME_PATH=" + dir_ + (kind_ == Kind::PipeWire ? "/pulse" : ""),
                               "XDG_RUNTIME_DIR=" + dir_, "HOME=" + dir_, "XDG_CONFIG_HOME=" + dir_ + "/config",
                               "XDG_STATE_HOME=" + dir_ + "/state", "PULSE_STATE_PATH=" + dir_ + "/state",
                               "DBUS_SESSION_BUS_ADDRESS=" + busAddress(), "PATH=/usr/bin:/bin"};
  std::vector<char*> argv;
  // The spawn interface takes non-const pointers but doesn't write through them.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Append mode keeps the messages of earlier launches when a restart writes to the same log.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Must follow the line above: standard error is copied from the log just opened as standard
  // output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // The pid is not reliable after a failed spawn, so it is set to -1, which callers test for.
  if (posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool PulseServer::launchPipeWire(std::string& why) {
  // The helpers outlive a restart, which replaces pipewire-pulse alone.
  if (helpers_.empty()) {
    // wireplumber, which links streams to the sink, needs a session bus: a private one.
    const std::vector<std::vector<std::string>> helpers{
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + busAddress()}, {"pipewire"}, {"wireplumber"}};
    for (const auto& args : helpers) {
      const pid_t pid = spawn(args, dir_ + "/" + args[0] + ".log");
      if (pid > 0) helpers_.push_back(pid);
      // The order matters, and nothing here reports readiness, so each helper gets a short head
      // start before the next one needs it.
      std::this_thread::sleep_for(300ms);
    }
  }
  pid_ = spawn({"pipewire-pulse"}, dir_ + "/server.log");
  const std::string socketPath = dir_ + "/pulse/native";
  const auto until = std::chrono::steady_clock::now() + 10s;
  // Stops when the socket answers, after ten seconds, or at once if the spawn failed. The
  // condition below sorts out which it was.
  while (pid_ > 0 && !canConnect(socketPath)) {
    if (std::chrono::steady_clock::now() > until) break;
    std::this_thread::sleep_for(5ms);
  }
  // PulseAudio gets its sink on the command line; here it is loaded through pactl once the server
  // answers. Without it the launch counts as failed.
  const std::string load = "pactl -s " + address_ + " load-module module-null-sink sink_name=" + kSink +
                           " format=float32le rate=" + std::to_string(kRate) + " channels=2 >/dev/null 2>&1";
  if (pid_ <= 0 || !canConnect(socketPath) || std::system(load.c_str()) != 0) {
    why = "no PipeWire server here (pipewire-pulse did not start: " + lastLine(dir_ + "/server.log") + ")";
    return false;
  }
  std::system(("pactl -s " + address_ + " set-default-sink " + kSink + " >/dev/null 2>&1").c_str());
  return true;
}

bool PulseServer::launch(std::string& why) {
  if (kind_ == Kind::PipeWire) return launchPipeWire(why);
  const std::string socketPath = dir_ + "/native";
  const std::string log = dir_ + "/server.log";
  // The -n option skips the default setup, so the server has just the modules named here and
  // touches no sound hardware. It stays in the foreground, so pid_ is the server itself. The last
  // module suspends the sink after one idle second, which sinkState() can show.
  const std::vector<std::string> args{
      "pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no", "--realtime=yes",
      "--high-priority=yes", "--log-target=stderr", "--log-level=warn",
      "-L", std::string("module-null-sink sink_name=") + kSink + " format=float32le rate=" + std::to_string(kRate) +
                " channels=2",
      "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socketPath,
      "-L", "module-suspend-on-idle timeout=1"};
  pid_ = spawn(args, log);
  if (pid_ <= 0) {
    why = "no PulseAudio server here (cannot run pulseaudio)";
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!canConnect(socketPath)) {
    int status = 0;
    // waitpid notices a server that quit early, so a bad start is reported without waiting the
    // full ten seconds.
    if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > until) {
      if (pid_ > 0) ::kill(pid_, SIGKILL), reap(pid_, 2s);
      pid_ = -1;
      why = "no PulseAudio server here (pulseaudio did not start: " + lastLine(log) + ")";
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Ends the server abruptly, as a crash would, so it can't tidy up its socket. Does nothing if no
// server is running.
void PulseServer::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  reap(pid_, 5s);
  pid_ = -1;
}

bool PulseServer::restart(std::string& why) {
  kill();
  std::error_code ignored;
  // Dropping the five characters of "unix:" leaves the path: "unix:/tmp/a/native" becomes
  // "/tmp/a/native". With the file gone, a later connection can only reach the new server.
  std::filesystem::remove(address_.substr(5), ignored);  // the socket left behind
  std::filesystem::remove(dir_ + "/pulse/pid", ignored);
  return launch(why);
}

PulseServer::~PulseServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // A server that ignores the polite request for three seconds is ended by force.
    if (!reap(pid_, 3s)) kill();
  }
  for (const pid_t helper : helpers_) {
    ::kill(helper, SIGTERM);
    if (!reap(helper, 3s)) ::kill(helper, SIGKILL), reap(helper, 3s);
  }
  std::error_code ignored;
  // Comes last, because the processes keep their sockets and logs in this folder.
  std::filesystem::remove_all(dir_, ignored);
}

// Returns an empty string when pactl can't be run or the sink is not listed, so callers can't tell
// the two apart.
std::string PulseServer::sinkState() const {
  const std::string command = "pactl -s " + address_ + " list short sinks 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return {};
  std::string state;
  char line[512];
  while (std::fgets(line, sizeof line, out)) {
    std::stringstream fields(line);
    std::string field;
    std::vector<std::string> parts;
    while (std::getline(fields, field, '\t')) parts.push_back(field);
    // The fields are separated by tabs, with the name second and the state last. Rows with fewer
    // than five fields are skipped.
    if (parts.size() >= 5 && parts[1] == kSink) {
      // The last field still carries the line break, which the loop below strips.
      state = parts.back();
      while (!state.empty() && std::isspace(static_cast<unsigned char>(state.back()))) state.pop_back();
    }
  }
  pclose(out);
  return state;
}

}  // namespace pulsetest
